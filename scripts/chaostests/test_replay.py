"""A seed walks the same steps, and reaches the same verdict, on an idle machine and on one with a
busy loop on every core: the walks of the real programs (built by `make chaos`, or named by
CHAOS_METER and CHAOS_TOOL)."""

import multiprocessing
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHAOS = os.path.join(ROOT, "scripts", "chaos")
PROGRAMS = {
    "meter": os.environ.get("CHAOS_METER") or os.path.join(ROOT, "build/run/meter/app/veltrix"),
    "tool": os.environ.get("CHAOS_TOOL") or os.path.join(ROOT, "build/run/tool/ostrel/ostrel"),
}
# Short, yet long enough to hold starts, host commands, scenarios and a restart.
STEPS = {"meter": 16, "tool": 12}
SEEDS = {"meter": 136, "tool": 221}
WALK_SECONDS = 900  # a walk that does not end within it is a failure of its own


def spin():
    while True:
        pass


class BusyCores:
    """A busy loop on every core while the block runs."""

    def __enter__(self):
        self.loops = [multiprocessing.Process(target=spin, daemon=True) for _ in range(os.cpu_count() or 1)]
        for loop in self.loops:
            loop.start()
        return self

    def __exit__(self, *_):
        for loop in self.loops:
            loop.terminate()
        for loop in self.loops:
            loop.join(10)


def walk(program, folder):
    """(exit status, numbered step lines without their times, output) of one walk in `folder`."""
    environment = dict(os.environ, CHAOS_PROGRAM=program, CHAOS_SEED=str(SEEDS[program]),
                       CHAOS_STEPS=str(STEPS[program]), CHAOS_DIR=folder,
                       **{f"CHAOS_{name.upper()}": path for name, path in PROGRAMS.items()})
    try:
        done = subprocess.run([sys.executable, CHAOS], env=environment, capture_output=True, text=True,
                              timeout=WALK_SECONDS)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"the {program} walk of {STEPS[program]} steps did not end within {WALK_SECONDS} s")
    with open(os.path.join(folder, f"{program}-{SEEDS[program]}", "steps.log"), encoding="utf-8") as log:
        steps = [line.split(" s  ", 1)[1].rstrip().replace(folder, "CHAOS_DIR") for line in log if " s  #" in line]
    return done.returncode, steps, done.stdout


class ReplayUnderLoadTest(unittest.TestCase):
    def check_program(self, program):
        if not os.access(PROGRAMS[program], os.X_OK):
            self.skipTest(f"no {program} built at {PROGRAMS[program]} (make chaos builds it)")
        with tempfile.TemporaryDirectory() as idle_dir, tempfile.TemporaryDirectory() as busy_dir:
            idle = walk(program, idle_dir)
            with BusyCores():
                busy = walk(program, busy_dir)
        self.assertGreaterEqual(len(idle[1]), STEPS[program], f"the idle walk's steps:\n{idle[2]}")
        self.assertEqual(idle[1], busy[1], "the steps of one seed, idle and with every core busy")
        self.assertEqual(idle[0], busy[0], f"the verdict, idle:\n{idle[2]}\nbusy:\n{busy[2]}")

    def test_the_meter_walks_the_same_steps_under_load(self):
        self.check_program("meter")

    def test_the_tool_walks_the_same_steps_under_load(self):
        self.check_program("tool")


if __name__ == "__main__":
    unittest.main()
