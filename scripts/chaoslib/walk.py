"""A seeded walk: its random source, its step log, its clock and the failure it reports.

A model (chaoslib.meter, chaoslib.tool) has FIXED_SEEDS, the seeds `make chaos` walks when no
seed is given, and walk(w), which takes steps from w.rng until w.time_left() runs out, records
each with w.step(), and checks the program's promises with w.check() or w.fail(). A model draws
its steps from w.rng and its own record of what it did, never from what the program answered, so
a seed replays the same steps; answers only decide whether a promise held.
"""

import collections
import os
import shlex
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass

RECENT_STEPS = 40


@dataclass
class Settings:
    programs: list
    seed: object  # an int, or None for each model's fixed seeds
    minutes: float
    binaries: dict
    workdir: str


def release_mounts(folder):
    """Unmounts what a walk that was itself killed left mounted in its folder (a walk may mount
    a tiny or read-only file system there), so that the folder can be made anew."""
    folder = os.path.realpath(folder)
    try:
        with open("/proc/self/mounts", "rb") as mounts:
            points = [line.split()[1].decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")
                      for line in mounts]
    except OSError:
        return
    for point in sorted(points, key=len, reverse=True):
        if point == folder or point.startswith(folder + os.sep):
            subprocess.run(["umount", "-l", point], capture_output=True)


class ChaosFailure(Exception):
    """A promise the program broke, with what it takes to replay the walk."""

    def __init__(self, walk, invariant, detail):
        super().__init__(f"{invariant}: {detail}")
        self.walk = walk
        self.invariant = invariant
        self.detail = detail

    def report(self, out):
        w = self.walk
        print(f"chaos: FAILED: {w.program}, seed {w.seed}, after step {w.steps} "
              f"({w.elapsed():.1f} s into the walk)", file=out)
        print(f"chaos: invariant: {self.invariant}", file=out)
        for line in str(self.detail).splitlines() or [""]:
            print(f"chaos:     {line}", file=out)
        print(f"chaos: the last {len(w.recent)} steps:", file=out)
        for line in w.recent:
            print(f"    {line}", file=out)
        print(f"chaos: the walk's folder and whole step log: {w.folder}", file=out)
        print(f"chaos: replay: {w.replay_command()}", file=out)
        out.flush()


class Walk:
    def __init__(self, program, seed, binary, folder, seconds, replay_environment):
        import random

        self.program = program
        self.seed = seed
        self.binary = binary
        self.folder = folder
        self.seconds = seconds
        self.rng = random.Random(seed)
        self.steps = 0
        self.recent = collections.deque(maxlen=RECENT_STEPS)
        self._replay_environment = replay_environment
        self._start = time.monotonic()
        release_mounts(folder)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self._log = open(os.path.join(folder, "steps.log"), "w", encoding="utf-8")

    def elapsed(self):
        return time.monotonic() - self._start

    def time_left(self):
        return self.seconds - self.elapsed()

    def step(self, text):
        """Records a step the walk takes, before it takes it."""
        self.steps += 1
        line = f"{self.elapsed():7.1f} s  #{self.steps:<5} {text}"
        self.recent.append(line)
        self._log.write(line + "\n")
        self._log.flush()

    def note(self, text):
        """Records what the walk saw, in the step log only."""
        self._log.write(f"{self.elapsed():7.1f} s         . {text}\n")
        self._log.flush()

    def fail(self, invariant, detail):
        self.note(f"FAILED {invariant}: {detail}")
        raise ChaosFailure(self, invariant, detail)

    def check(self, condition, invariant, detail):
        if not condition:
            self.fail(invariant, detail() if callable(detail) else detail)

    def replay_command(self):
        minutes = f"{self.seconds / 60:.3g}"
        words = [f"CHAOS_PROGRAM={self.program}", f"CHAOS_SEED={self.seed}", f"CHAOS_MINUTES={minutes}"]
        words += [f"{name}={shlex.quote(value)}" for name, value in self._replay_environment.items()]
        return " ".join(words) + " scripts/chaos"

    def close(self):
        self._log.close()


def run_walks(settings, models):
    """Walks every seed of every program; a failing walk is reported at once and the next seed
    walks on, so that one run finds what each seed finds. Returns the failures."""
    replay_environment = {name: os.environ[name] for name in ("CHAOS_METER", "CHAOS_TOOL", "CHAOS_DIR")
                          if os.environ.get(name)}
    if settings.seed is not None:
        print(f"chaos: seed {settings.seed}", flush=True)
    failures = []
    for program in settings.programs:
        model = models[program]
        seeds = [settings.seed] if settings.seed is not None else list(model.FIXED_SEEDS)
        seconds = settings.minutes * 60 / len(seeds)
        steps = 0
        failed = 0
        for seed in seeds:
            folder = os.path.join(settings.workdir, f"{program}-{seed}")
            print(f"chaos: {program}, seed {seed}, {seconds:.0f} s, in {folder}", flush=True)
            walk = Walk(program, seed, settings.binaries[program], folder, seconds, replay_environment)
            try:
                model.walk(walk)
            except ChaosFailure as failure:
                # Reported now, and the other seeds walked all the same: each finds its own.
                failure.report(sys.stdout)
                failures.append(failure)
                failed += 1
            finally:
                walk.close()
            steps += walk.steps
        verdict = "every invariant held" if not failed else f"{failed} failed"
        print(f"chaos: {program}: {len(seeds)} walk(s), {steps} steps, {verdict}", flush=True)
    for failure in failures:
        print(f"chaos: failed: {failure.walk.program}, seed {failure.walk.seed}: {failure.invariant}", flush=True)
    sys.stdout.flush()
    return failures
