# make run   installs what is missing, builds the programs (only those) and starts the meter.
# make test  installs what is missing, builds everything with the sanitizers and runs every test.
# make run-tool builds the PC tool and starts it working in its build folder (ARGS passes options).
# make bench builds optimised and runs the benchmarks.
# make fuzz  builds the fuzz targets with clang into build/fuzz and runs each briefly.
# make chaos runs the walks' own tests, then walks the meter and the tool on seeded chaos runs
#            (scripts/chaos; CHAOS_* set them).
# make coverage builds with coverage counters into build/coverage, runs the tests and the walks, and
#            prints what each reaches per folder and the functions nothing reaches (scripts/coverage).

JOBS ?= $(shell nproc)
RUN_DIR ?= build/run
TEST_DIR ?= build/test
COVERAGE_DIR ?= build/coverage
CMAKE_GEN = -G Ninja
# The CMake targets of the programs, all that `make run` builds: a program that joins the
# project adds its target here, and so does a library a program loads at run time (the meter's
# Russian texts, its window).
PROGRAMS = veltrix VXRussian VeltrixSdl

.PHONY: setup run run-tool build test bench fuzz chaos coverage clean

setup:
	@scripts/setup

$(RUN_DIR)/build.ninja: | setup
	cmake -S . -B $(RUN_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) -j $(JOBS) --target $(PROGRAMS)

# The simulated board is this meter (hardware type 2) unless ARGS says otherwise.
run: build
	$(RUN_DIR)/meter/app/veltrix --hardware-type 2 $(ARGS)

# The tool works in its own build folder, where its event log and COM links land; the paths in
# ARGS are taken from the current directory.
run-tool: setup $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) -j $(JOBS) --target ostrel
	$(RUN_DIR)/tool/ostrel/ostrel --run-dir $(RUN_DIR)/tool/ostrel $(ARGS)

$(TEST_DIR)/build.ninja: | setup
	cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVELTRIX_SANITIZE=ON

test: setup $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

bench: setup $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) -j $(JOBS) --target benchmarks
	@for b in $(RUN_DIR)/bench/*Bench; do echo "== $$b"; $$b; done

fuzz: setup
	JOBS=$(JOBS) scripts/fuzz

# The programs `make build` and `make run-tool` build, unless both programs to drive are given,
# and the screen reader the meter's walk reads the screen with (a meter of another build tree
# finds its own beside it).
# The programs a walk drives are built here unless CHAOS_METER or CHAOS_TOOL names them.
chaos: setup
	@targets=""; \
	case "$${CHAOS_PROGRAM:-both}" in meter|both) [ -n "$${CHAOS_METER:-}" ] || targets="$(PROGRAMS) veltrix-screen-text";; esac; \
	case "$${CHAOS_PROGRAM:-both}" in tool|both) [ -n "$${CHAOS_TOOL:-}" ] || targets="$$targets ostrel";; esac; \
	if [ -n "$$targets" ]; then \
	  $(MAKE) --no-print-directory $(RUN_DIR)/build.ninja && cmake --build $(RUN_DIR) -j $(JOBS) --target $$targets; fi
	python3 -m unittest discover -s scripts/chaostests -t scripts
	scripts/chaos

$(COVERAGE_DIR)/build.ninja: | setup
	cmake -S . -B $(COVERAGE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVELTRIX_COVERAGE=ON

# The walks drive the programs of the coverage build and read the screen with its reader.
coverage: setup $(COVERAGE_DIR)/build.ninja
	cmake --build $(COVERAGE_DIR) -j $(JOBS)
	COVERAGE_DIR=$(COVERAGE_DIR) JOBS=$(JOBS) CHAOS_SCREEN_READER=$(COVERAGE_DIR)/testsupport/screentext/veltrix-screen-text scripts/coverage

clean:
	rm -rf build
