"""A seeded walk: its random source, its step log, its clock and the failure it reports.

A model (chaoslib.meter, chaoslib.tool) has FIXED_SEEDS, the seeds `make chaos` walks when no
seed is given, and walk(w), which sets itself up from w.rng and then, while w.more() says so,
takes draws: `with w.draw() as rng:` gives each drawn step a random source of its own. It records
what it does with w.step() (or w.not_taken() for a drawn step that cannot be taken now), and
checks the program's promises with w.check() or w.fail().

Replay: a model draws every choice from those sources and its own record of what it did, whatever
the program answered, and only then decides whether the step can be taken now (as rule
preconditions do in state-machine testing). So the same seed draws the same steps, and a walk with
a step budget (CHAOS_STEPS) walks exactly those steps on any machine: the clock ends a walk only
when no budget is given, and then only between steps. Any error of the walk itself is reported as
a failure, with the same replay line.

The seed of every draw is written to the walk's draws file as it is drawn: a walk replays from
that file as well as from its seed (CHAOS_REPLAY), and, since each draw has its own source, a
failing walk can be shortened by dropping draws from the file while it still fails (shrink()).
"""

import collections
import contextlib
import os
import random
import shlex
import shutil
import signal
import subprocess
import sys
import time
import traceback
from dataclasses import dataclass

RECENT_STEPS = 40
DRAWS_FILE = "draws"
DRAWS_HEADER = "# chaos draws:"
# A step or check the machine refuses is a failure, so that no promise goes unjudged unnoticed,
# unless one of these, set to 1, declares that this machine cannot: the step is then logged as not
# taken. CI runs as root, with a debugger, on the world of the tool it built: none is set there.
NO_MOUNT = "CHAOS_NO_MOUNT"
NO_DEBUGGER = "CHAOS_NO_DEBUGGER"
NO_HUB_PORTS = "CHAOS_NO_HUB_PORTS"
NO_WORLD_STATE = "CHAOS_NO_WORLD_STATE"
LIMITS = {
    NO_MOUNT: "this machine cannot mount a small file system (a tmpfs) or make a file immutable (chattr +i)",
    NO_DEBUGGER: "no debugger (gdb) can attach to a running program on this machine",
    NO_HUB_PORTS: "the tool's simulated world takes no hub's port on its usb-world pipe",
    NO_WORLD_STATE: "the tool's simulated world does not answer 'state' on its usb-world pipe",
}


@dataclass
class Settings:
    programs: list
    seed: object  # an int, or None for each model's fixed seeds
    minutes: float
    binaries: dict
    workdir: str
    steps: object = None  # an int: each walk takes exactly that many steps, whatever the clock says
    draws: object = None  # a list of draw seeds read from a draws file (a replay from a file), or None
    shrink: int = 0  # how many shorter walks a failing walk may try to find the shortest that fails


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


def describe_status(status):
    """A process's exit status as the shell shows it, with the signal that killed it."""
    if status is None:
        return "none (still running)"
    if status < 0:
        try:
            return f"{128 - status} (killed by {signal.Signals(-status).name})"
        except ValueError:
            return str(128 - status)
    return str(status)


def set_immutable(path, on):
    """chattr +i or -i on a file the walk made; '' when done, else why the machine refused it
    (the file system, or a privilege the walk lacks)."""
    try:
        done = subprocess.run(["chattr", "+i" if on else "-i", path], capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"chattr {'+' if on else '-'}i: {error}"
    return "" if done.returncode == 0 else f"chattr {'+' if on else '-'}i refused: {done.stderr.strip() or done.returncode}"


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
        print(f"chaos: or from its draws: CHAOS_REPLAY={shlex.quote(os.path.join(w.folder, DRAWS_FILE))} "
              "scripts/chaos (CHAOS_SHRINK=20 shortens it)", file=out)
        out.flush()


class WalkError(ChaosFailure):
    """An error of the walk itself (its screen reader, a port it could not open, a fault in its
    own code): reported as a failure with its replay line, so that it is found and mended."""

    def __init__(self, walk, error):
        detail = "".join(traceback.format_exception(type(error), error, error.__traceback__)).rstrip()
        super().__init__(walk, "the walk itself runs to its end without an error", detail)


class Walk:
    def __init__(self, program, seed, binary, folder, seconds, replay_environment, max_steps=None, draws=None):
        self.program = program
        self.seed = seed
        self.binary = binary
        self.folder = folder
        self.seconds = seconds
        self.max_steps = max_steps
        self.rng = random.Random(seed)
        self.steps = 0
        self.not_taken_counts = collections.Counter()  # reason -> steps not taken for it
        self.unjudged_counts = collections.Counter()  # promise -> times it could not be judged
        self.recent = collections.deque(maxlen=RECENT_STEPS)
        self._replay_environment = replay_environment
        self._start = time.monotonic()
        self._given_draws = draws  # the draws of a replay from a file, or None: drawn from the seed
        self.drawn = []  # the seed of every draw taken so far
        self._numbered = False  # whether the open one-step block has written its numbered line yet
        self._in_step = False
        self._open_draws = 0  # draws whose block runs now
        release_mounts(folder)
        release_flags(folder)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self._log = open(os.path.join(folder, "steps.log"), "w", encoding="utf-8")
        self._draws = open(os.path.join(folder, DRAWS_FILE), "w", encoding="utf-8")
        self._draws.write(f"{DRAWS_HEADER} {program} {seed}\n")
        self._draws.flush()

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
        if self._draws_spent():
            return False
        if self.max_steps is not None:
            return self.steps < self.max_steps
        return self.time_left() > reserve

    def _draws_spent(self):
        """Whether a replay from a draws file has taken all its draws and none is open: the
        last one still runs to its end."""
        return (self._given_draws is not None and not self._open_draws
                and len(self.drawn) >= len(self._given_draws))

    @contextlib.contextmanager
    def draw(self, one_step=True):
        """One drawn step, with a random source of its own: its seed comes from the walk's source
        (or the replayed file) and is kept in the draws file, so that what the step draws never
        moves the draws after it. With one_step, the draw is one numbered step however many
        things it does (what it logs after its first line is logged under it), so that the
        number of steps never depends on what the program answered."""
        if self._given_draws is not None:
            seed = self._given_draws[len(self.drawn)]
        else:
            seed = self.rng.getrandbits(63)
        self.drawn.append(seed)
        self._draws.write(f"{seed}\n")
        self._draws.flush()
        self._open_draws += 1
        try:
            if not one_step:
                yield random.Random(seed)
                return
            with self.one_step():
                yield random.Random(seed)
        finally:
            self._open_draws -= 1

    @contextlib.contextmanager
    def one_step(self):
        """What the block does is one numbered step: its first line is numbered, the others are
        logged under it. Within another such block it is part of that block's step."""
        if self._in_step:
            yield
            return
        self._in_step, self._numbered = True, False
        try:
            yield
            if not self._numbered:
                self.step("(the step had nothing to take)")
        finally:
            self._in_step = False

    def within_budget(self):
        """Whether a step budget, if the walk has one, leaves another step: a bounded scenario
        (a soak) runs to its drawn end past the clock, never past a replay's budget."""
        if self._draws_spent():
            return False
        return self.max_steps is None or self.steps < self.max_steps

    def step(self, text):
        """Records a step the walk takes, before it takes it: a numbered one, or in a one-step
        block that has its number already, a part of that step."""
        if self._in_step and self._numbered:
            line = f"{self.elapsed():7.1f} s   {'':<5}   {text}"
            self.recent.append(line)
            self._log.write(line + "\n")
            self._log.flush()
            return
        self._numbered = True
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

    def unjudged(self, promise, why):
        """A promise the walk could not judge this time, for a reason of the walk's own (a start
        too short to judge): noted, and counted in the walk's summary, so that a walk that never
        judged it says so. It numbers no step."""
        self.unjudged_counts[promise] += 1
        self.note(f"not judged: {promise}: {why}")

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

    def cannot(self, what, limit, refusal):
        """A step or check the machine refused (`limit` names what it needed, one of LIMITS): a
        failure, unless the environment declares that this machine cannot (then the step is
        logged as not taken)."""
        if declared(limit):
            self.not_taken(what, f"{LIMITS[limit]} ({limit}=1)")
            return
        self.fail(f"the walk makes every step and check it draws ({limit}=1 declares a machine where "
                  f"{LIMITS[limit]})", f"{what}: {refusal}")

    def replay_command(self):
        words = [f"CHAOS_PROGRAM={self.program}", f"CHAOS_SEED={self.seed}", f"CHAOS_STEPS={max(self.steps, 1)}"]
        words += [f"{name}={shlex.quote(value)}" for name, value in self._replay_environment.items()]
        return " ".join(words) + " scripts/chaos"

    def close(self):
        self._log.close()
        self._draws.close()


def declared(limit):
    """Whether the environment declares this machine's limit (one of LIMITS)."""
    return os.environ.get(limit) == "1"


def replay_environment():
    """The settings a replay line repeats."""
    return {name: os.environ[name]
            for name in ("CHAOS_METER", "CHAOS_TOOL", "CHAOS_DIR", "CHAOS_SCREEN_READER", *LIMITS)
            if os.environ.get(name)}


def walk_once(settings, model, program, seed, folder, seconds, draws=None):
    """One walk of a model; returns the walk and its failure (None when every promise held)."""
    walk = Walk(program, seed, settings.binaries[program], folder, seconds, replay_environment(),
                settings.steps, draws)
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
    return walk, failure


def read_draws(path):
    """(program, seed, draws) of a draws file a walk wrote."""
    with open(path, encoding="utf-8") as drawn:
        lines = [line.strip() for line in drawn if line.strip()]
    if not lines or not lines[0].startswith(DRAWS_HEADER):
        raise ValueError(f"{path} is no draws file of a walk (its first line is not '{DRAWS_HEADER} PROGRAM SEED')")
    program, seed = lines[0][len(DRAWS_HEADER):].split()
    return program, int(seed), [int(line) for line in lines[1:]]


def write_draws(path, program, seed, draws):
    with open(path, "w", encoding="utf-8") as out:
        out.write(f"{DRAWS_HEADER} {program} {seed}\n" + "".join(f"{draw}\n" for draw in draws))


def shrink(draws, still_fails, attempts):
    """The shortest list of draws found, within `attempts` tries, that still fails: chunks of
    the list are dropped, halves first, then ever smaller pieces down to single draws, and a
    dropping is kept whenever the walk without them still fails (delta debugging, as the
    shrinking of property-based testing does). `draws` itself fails."""
    chunk = max(1, len(draws) // 2)
    while attempts > 0:
        start = 0
        while start < len(draws) and attempts > 0:
            candidate = draws[:start] + draws[start + chunk:]
            attempts -= 1
            if candidate and still_fails(candidate):
                draws = candidate
            else:
                start += chunk
        if chunk == 1:
            break
        chunk = max(1, chunk // 2)
    return draws


def shrink_failure(settings, model, failure, attempts):
    """Shortens a failing walk by dropping draws while it fails on the same promise; the draws
    left are written beside the failing walk's, with the line that replays them."""
    walk = failure.walk
    tries = []

    def still_fails(draws):
        folder = walk.folder + "-shrinking"
        _, again = walk_once(settings, model, walk.program, walk.seed, folder, walk.seconds, draws)
        tries.append(again is not None and again.invariant == failure.invariant)
        print(f"chaos: shrinking: {len(draws)} draws " + ("still fail" if tries[-1] else "hold"), flush=True)
        return tries[-1]

    shortest = shrink(list(walk.drawn), still_fails, attempts)
    path = os.path.join(walk.folder, DRAWS_FILE + ".shrunk")
    write_draws(path, walk.program, walk.seed, shortest)
    print(f"chaos: shrunk: {len(walk.drawn)} draws to {len(shortest)} that still fail on the same promise "
          f"({len(tries)} tries); replay: CHAOS_REPLAY={shlex.quote(path)} scripts/chaos", flush=True)


def run_walks(settings, models):
    """Walks every seed of every program; a failing walk is reported at once and the next seed
    walks on, so that one run finds what each seed finds. Returns the failures."""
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
        unjudged = collections.Counter()
        for seed in seeds:
            folder = os.path.join(settings.workdir, f"{program}-{seed}")
            length = f"{settings.steps} steps" if settings.steps is not None else f"{seconds:.0f} s"
            if settings.draws is not None:
                length = f"the {len(settings.draws)} draws of a file"
            print(f"chaos: {program}, seed {seed}, {length}, in {folder}", flush=True)
            walk, failure = walk_once(settings, model, program, seed, folder, seconds, settings.draws)
            if failure:
                # Reported now, and the other seeds walked all the same: each finds its own.
                failure.report(sys.stdout)
                failures.append(failure)
                failed += 1
                if settings.shrink:
                    shrink_failure(settings, model, failure, settings.shrink)
            steps += walk.steps
            not_taken += walk.not_taken_counts
            unjudged += walk.unjudged_counts
        verdict = "every invariant held" if not failed else f"{failed} failed"
        print(f"chaos: {program}: {len(seeds)} walk(s), {steps} steps, {verdict}", flush=True)
        print(f"chaos: {program}: {sum(not_taken.values())} steps not taken" +
              "".join(f"\nchaos:     {count} x {why}" for why, count in not_taken.most_common()), flush=True)
        for promise, count in unjudged.most_common():
            print(f"chaos: {program}: not judged {count} time(s): {promise} (the step log says why)", flush=True)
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
