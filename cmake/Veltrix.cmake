# One static library per folder, made of the folder's .cpp files; its tests are the .cpp files
# of the folder's tests/ subfolder, one test executable per folder.
#
#   veltrix_library(<name> [DEPS <libs...>] [TEST_DEPS <libs...>])
function(veltrix_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VELTRIX_LIBRARIES ${name})
  veltrix_tests(${name} DEPS ${name} ${ARG_TEST_DEPS})
endfunction()

#   veltrix_tests(<name> DEPS <libs...>): builds tests/*.cpp of the current folder into <name>_tests.
function(veltrix_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} veltrix_testmain GTest::gmock)
    # Listing the tests of a sanitized program takes seconds on a loaded machine: past the
    # default five, ctest would run no test at all.
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1")
  endif()
endfunction()

# libFuzzer targets, built only with -DVELTRIX_FUZZ=ON and clang (never in CI):
#   veltrix_fuzz_target(<name> <source> DEPS <libs...>)
function(veltrix_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(VELTRIX_FUZZ)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
endfunction()
