"""A seeded walk: its random source, its step log, its clock and the failure it reports.

A model (chaoslib.meter, chaoslib.tool) has FIXED_SEEDS, the seeds `make chaos` walks when no
seed is given, and walk(w), which takes steps from w.rng while w.more() says so, records each with
w.step() (or w.not_taken() for a drawn step that cannot be taken now), and checks the program's
promises with w.check() or w.fail().

Replay: a model draws every choice from w.rng and its own record of what it did, whatever the
program answered, and only then decides whether the step can be taken now (as rule preconditions
do in state-machine testing). So the same seed draws the same steps, and a walk with a step
budget (CHAOS_STEPS) walks exactly those steps on any machine: the clock ends a walk only when no
budget is given, and then only between steps. Any error of the walk itself is reported as a
failure, with the same replay line.
"""

import collections
import os
import shlex
import shutil
import subprocess
import sys
import time
import traceback
from dataclasses import dataclass

RECENT_STEPS = 40
# Set to 1 on a machine that does not let the walk mount a small file system (a tmpfs) or make a
# file immutable (chattr +i): the steps that need it are then logged as not taken. Elsewhere (CI
# runs as root) a refusal is a failure, so that no promise goes unjudged unnoticed.
NO_MOUNT = "CHAOS_NO_MOUNT"


@dataclass
class Settings:
    programs: list
    seed: object  # an int, or None for each model's fixed seeds
    minutes: float
    binaries: dict
    workdir: str
    steps: object = None  # an int: each walk takes exactly that many steps, whatever the clock says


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


def release_flags(folder):
    """Takes the immutable flag off what a walk that was itself killed left in its folder (a walk
    may make a file immutable there), so that the folder can be removed."""
    if os.path.isdir(folder) and shutil.which("chattr"):
        subprocess.run(["chattr", "-R", "-i", folder], capture_output=True)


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


class WalkError(ChaosFailure):
    """An error of the walk itself (its screen reader, a port it could not open, a fault in its
    own code): reported as a failure with its replay line, so that it is found and mended."""

    def __init__(self, walk, error):
        detail = "".join(traceback.format_exception(type(error), error, error.__traceback__)).rstrip()
        super().__init__(walk, "the walk itself runs to its end without an error", detail)


class Walk:
    def __init__(self, program, seed, binary, folder, seconds, replay_environment, max_steps=None):
        import random

        self.program = program
        self.seed = seed
        self.binary = binary
        self.folder = folder
        self.seconds = seconds
        self.max_steps = max_steps
        self.rng = random.Random(seed)
        self.steps = 0
        self.not_taken_counts = collections.Counter()  # reason -> steps not taken for it
        self.recent = collections.deque(maxlen=RECENT_STEPS)
        self._replay_environment = replay_environment
        self._start = time.monotonic()
        release_mounts(folder)
        release_flags(folder)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self._log = open(os.path.join(folder, "steps.log"), "w", encoding="utf-8")

    def elapsed(self):
        return time.monotonic() - self._start

    def time_left(self):
        """The seconds the walk has left by the clock; with a step budget, as many as it wants.
        Only more() may end a walk on it: a choice that depended on the clock would not replay."""
        if self.max_steps is not None:
            return float("inf")
        return self.seconds - self.elapsed()

    def more(self, reserve=0.0):
        """Whether the walk takes another step: within its step budget when it has one, else while
        more than `reserve` seconds of its time are left (for what it does after its last step)."""
        if self.max_steps is not None:
            return self.steps < self.max_steps
        return self.time_left() > reserve

    def within_budget(self):
        """Whether a step budget, if the walk has one, leaves another step: a bounded scenario
        (a soak) runs to its drawn end past the clock, never past a replay's budget."""
        return self.max_steps is None or self.steps < self.max_steps

    def step(self, text):
        """Records a step the walk takes, before it takes it."""
        self.steps += 1
        line = f"{self.elapsed():7.1f} s  #{self.steps:<5} {text}"
        self.recent.append(line)
        self._log.write(line + "\n")
        self._log.flush()

    def not_taken(self, what, why):
        """Records a drawn step that cannot be taken now, with the reason. It counts as a step, so
        that the steps after it are the same in a replay."""
        self.not_taken_counts[why] += 1
        self.step(f"{what}: not taken: {why}")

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

    def privilege_refused(self, what, refusal):
        """A step needed a mount or an immutable file and the machine refused it: a failure, unless
        CHAOS_NO_MOUNT=1 says the machine cannot (then the step is not taken)."""
        if os.environ.get(NO_MOUNT) == "1":
            self.not_taken(what, f"this machine cannot mount a small file system or make a file immutable "
                                 f"({NO_MOUNT}=1)")
            return
        self.fail("the walk may mount a small file system and make a file immutable (CHAOS_NO_MOUNT=1 says a "
                  "machine cannot)", f"{what}: {refusal}")

    def replay_command(self):
        words = [f"CHAOS_PROGRAM={self.program}", f"CHAOS_SEED={self.seed}", f"CHAOS_STEPS={max(self.steps, 1)}"]
        words += [f"{name}={shlex.quote(value)}" for name, value in self._replay_environment.items()]
        return " ".join(words) + " scripts/chaos"

    def close(self):
        self._log.close()


def run_walks(settings, models):
    """Walks every seed of every program; a failing walk is reported at once and the next seed
    walks on, so that one run finds what each seed finds. Returns the failures."""
    replay_environment = {name: os.environ[name]
                          for name in ("CHAOS_METER", "CHAOS_TOOL", "CHAOS_DIR", "CHAOS_SCREEN_READER", NO_MOUNT)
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
        not_taken = collections.Counter()
        for seed in seeds:
            folder = os.path.join(settings.workdir, f"{program}-{seed}")
            length = f"{settings.steps} steps" if settings.steps is not None else f"{seconds:.0f} s"
            print(f"chaos: {program}, seed {seed}, {length}, in {folder}", flush=True)
            walk = Walk(program, seed, settings.binaries[program], folder, seconds, replay_environment,
                        settings.steps)
            failure = None
            try:
                model.walk(walk)
            except ChaosFailure as broken:
                failure = broken
            except Exception as error:  # noqa: BLE001 - any error of the walk is a failure to replay
                walk.note(f"the walk itself failed: {error!r}")
                failure = WalkError(walk, error)
            finally:
                walk.close()
            if failure:
                # Reported now, and the other seeds walked all the same: each finds its own.
                failure.report(sys.stdout)
                failures.append(failure)
                failed += 1
            steps += walk.steps
            not_taken += walk.not_taken_counts
        verdict = "every invariant held" if not failed else f"{failed} failed"
        print(f"chaos: {program}: {len(seeds)} walk(s), {steps} steps, {verdict}", flush=True)
        print(f"chaos: {program}: {sum(not_taken.values())} steps not taken" +
              "".join(f"\nchaos:     {count} x {why}" for why, count in not_taken.most_common()), flush=True)
    for failure in failures:
        print(f"chaos: failed: {failure.walk.program}, seed {failure.walk.seed}: {failure.invariant}", flush=True)
    sys.stdout.flush()
    return failures


def sanitized(binary):
    """Whether a program carries AddressSanitizer (it then runs a few times slower): its run-time
    library built in (clang) or named among the libraries it needs (gcc links libasan.so)."""
    marks = (b"AddressSanitizer", b"libasan.so")
    keep = max(len(mark) for mark in marks)
    tail = b""
    with open(binary, "rb") as program:
        while True:
            chunk = program.read(1 << 20)
            if not chunk:
                return False
            if any(mark in tail + chunk for mark in marks):
                return True
            tail = chunk[-keep:]
