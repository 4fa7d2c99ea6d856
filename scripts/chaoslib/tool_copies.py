"""Second copies of the tool beside the one a session runs, and what may lie at `ostrel.lock`.

The README's promises: a second copy with the same settings asks the first to come to the front
and ends with status 0, saying so ("ostrel: another copy of the tool uses the settings file
FILE: it was asked to come to the front"), never killed by a signal; a second copy with other
settings on the same run folder ends with status 2 ("ostrel: run folder RUN is in use by process
PID"); two copies with their own settings and run folders share one program folder, each
keeping its read-backs in its own run folder. Whatever lies at `ostrel.lock` (a link, a dangling
link, a read-only or immutable file, a folder), the tool either holds its run folder (and a
second copy is refused) or ends at once with status 2 and a reason: it never hangs and never lets
two copies share the folder."""

import os
import shutil
import signal
import time

from chaoslib.tool_process import OstrelProcess
from chaoslib.tool_state import ask_state
from chaoslib.walk import NO_WORLD_STATE, declared, set_immutable
from chaoslib.walk import describe_status as describe

LOCK_KINDS = ("a link to a file", "a dangling link", "read-only", "immutable", "a folder")
# A link or a folder at ostrel.lock ends the start with status 2, naming it; a file the user may not
# write holds the folder all the same.
REFUSED_LOCKS = ("a link to a file", "a dangling link", "a folder")
SECOND_KINDS = ("same settings", "other settings, same run folder", "one profile folder, two run folders")

INV_ONE_COPY = "one copy runs per run folder, whatever lies at ostrel.lock"
INV_SAME_SETTINGS = "a second copy with the same settings ends with status 0 and says why"
INV_SHARED = "two copies sharing a profile folder each update their own chips"


def same_settings_reason(settings_path):
    return f"ostrel: another copy of the tool uses the settings file {settings_path}: it was asked to come to the front"


def run_folder_reason(run_dir, pid):
    return f"ostrel: run folder {run_dir} is in use by process {pid}"


class LockPlacement:
    """Something other than the tool's own file at a lock's place (RUN/ostrel.lock by default),
    and its removal."""

    def __init__(self, folder, elsewhere, kind, name="ostrel.lock"):
        self.path = os.path.join(folder, name)
        self.target = os.path.join(elsewhere, name + "-target")  # outside the lock's folder
        self.kind = kind
        self.problem = ""

    def place(self):
        """False (with `problem`) when the machine refuses it (chattr needs a privilege)."""
        self.remove()
        if self.kind == "a link to a file":
            with open(self.target, "w") as target:
                target.write("")
            os.symlink(self.target, self.path)
        elif self.kind == "a dangling link":
            os.symlink(self.target, self.path)
        elif self.kind == "a folder":
            os.makedirs(self.path)
        else:
            with open(self.path, "w") as lock:
                lock.write("4242\n")  # another user's copy, long gone
            if self.kind == "read-only":
                os.chmod(self.path, 0o444)
            else:
                self.problem = set_immutable(self.path, True)
                if self.problem:
                    return False
        return True

    def dangling_target_made(self):
        return self.kind == "a dangling link" and os.path.lexists(self.target)

    def remove(self):
        if os.path.lexists(self.path) and not os.path.islink(self.path):
            set_immutable(self.path, False)
        try:
            if os.path.islink(self.path) or os.path.isfile(self.path):
                os.chmod(self.path, 0o644) if not os.path.islink(self.path) else None
                os.remove(self.path)
            elif os.path.isdir(self.path):
                shutil.rmtree(self.path)
        except OSError:
            pass
        if os.path.lexists(self.target):
            os.remove(self.target)


class SecondCopy:
    """Another start of the same tool beside the session's, on settings and a run folder given."""

    def __init__(self, session, settings_path, run_dir, world_file, record):
        tw = session.tw
        os.makedirs(run_dir, exist_ok=True)
        arguments = ["--display", "headless", "--run-dir", run_dir, "--settings", settings_path,
                     "--program-dir", tw.program_dir, "--world", world_file]
        self.process = OstrelProcess(tw.binary, arguments, run_dir, tw.environment, record)
        tw.processes.append(self.process)

    def ended(self, timeout):
        """(status, its standard error) once it ended within `timeout`, else (None, ...)."""
        status = self.process.wait(timeout)
        return status, "\n".join(line for line in self.process.err.lines() if line.strip())

    def stop(self, timeout):
        self.process.signal(signal.SIGTERM)
        return self.process.wait(timeout)


def judge_same_settings(session, tries, own_run_dir, names=None):
    """The same settings, `tries` times over (a copy killed by SIGPIPE now and then is a fault),
    given by the name the first copy was given or, one after the other, by the other `names` of
    the same file: each ends with status 0 and the reason."""
    tw, w = session.tw, session.w
    run_dir = os.path.join(w.folder, "run-second") if own_run_dir else tw.run_dir
    kept = held_files(tw.run_dir)
    for attempt in range(1, tries + 1):
        name = names[(attempt - 1) % len(names)] if names else tw.settings.path
        w.step(f"a second copy with the same settings" + (f" (named {name})" if names else "") +
               f" in {'its own' if own_run_dir else 'the same'} run folder ({attempt} of {tries}): it must end "
               "with status 0 and the reason")
        copy = SecondCopy(session, name, run_dir, session.plan.world_file, session.note)
        status, errors = copy.ended(session.slow(20))
        if status is None:
            copy.process.kill()
        w.check(status == 0 and gave_way(errors, name, tw.settings.path), INV_SAME_SETTINGS,
                lambda: f"a second copy started with the same settings (as {name}) ended with status "
                        f"{describe(status)}; standard error: {errors[-600:] or 'nothing'}")
        gone = sorted(kept - held_files(tw.run_dir))
        w.check(not gone, INV_ONE_COPY, lambda: f"a second copy that gave way took the first copy's {gone} from its "
                                                f"run folder {tw.run_dir}")


def gave_way(errors, name, first_name):
    """Whether standard error gives the reason of a copy that gave way: naming the file by the
    name the first copy had, or by the one the second was given."""
    return any(same_settings_reason(path) in errors
               for path in (first_name, name, os.path.normpath(name), os.path.realpath(name)))


def held_files(run_dir):
    """What the running copy keeps in its run folder while it runs: its lock, its result ports and
    the world's pipe."""
    try:
        names = os.listdir(run_dir)
    except OSError:
        return set()
    return {n for n in names if n in ("ostrel.lock", "usb-world") or (n.startswith("COM") and n[3:].isdigit())}


def judge_other_settings(session, why):
    """Other settings on the run folder the session's copy holds: status 2, naming that copy."""
    tw, w = session.tw, session.w
    w.step(f"a second copy with other settings on the same run folder ({why}): it must end with status 2")
    other = os.path.join(tw.worlds_dir, "other.ini")  # beside the walk's worlds: a folder it may write
    with open(other, "w", encoding="utf-8") as settings:
        settings.write("[Options]\nEnable COM port status msgs=0\n")
    copy = SecondCopy(session, other, tw.run_dir, session.plan.world_file, session.note)
    # Refused, it ends before it builds its world; running, it answers its standard input.
    answered = copy.process.settle(session.slow(5))
    status, errors = copy.ended(0 if answered else session.slow(5))
    if status is None:
        copy.process.kill()
        w.fail(INV_ONE_COPY, f"a second copy with other settings runs in the run folder {tw.run_dir} beside the "
                             f"first (pid {session.process.pid}, {why})" +
               (": it answers its standard input" if answered else ": it neither ended nor answered") +
               f"; the run folder holds {sorted(os.listdir(tw.run_dir))}")
    w.check(status == 2 and run_folder_reason(tw.run_dir, session.process.pid) in errors, INV_ONE_COPY,
            lambda: f"a second copy with other settings on the run folder ({why}) ended with status "
                    f"{describe(status)}, not 2 naming process {session.process.pid}; standard error: "
                    f"{errors[-600:] or 'nothing'}")
    os.remove(other)


class SharedProfiles:
    """A second copy with its own settings, run folder and chips, on the session's program folder,
    running its list while the session's copy does its own steps."""

    def __init__(self, session, world_text, chips):
        tw, w = session.tw, session.w
        self.session = session
        self.chips = chips  # the port names of its chips
        folder = os.path.join(w.folder, "shared")
        shutil.rmtree(folder, ignore_errors=True)
        self.run_dir = os.path.join(folder, "run")
        os.makedirs(self.run_dir)
        self.settings = os.path.join(folder, "Ostrel.ini")
        with open(self.settings, "w", encoding="utf-8") as settings:
            settings.write(f"[Options]\nEnable COM port status msgs=0\n[Player Profile]\n"
                           f"Player Description={session.plan.profile.folder}\n")
        world = os.path.join(folder, "world.ini")
        with open(world, "w", encoding="utf-8") as out:
            out.write(world_text)
        w.step(f"a second copy on the same program folder, with its own settings and run folder, updates "
               f"{len(chips)} chip(s) of its own")
        self.copy = SecondCopy(session, self.settings, self.run_dir, world, session.note)
        self.started = self.copy.process.settle(session.slow(20))
        if self.started:
            self.copy.process.send("Scan\nStart\n")

    def finish(self, images):
        """Waits for its chips to end with the image of the profile (`images`: [(path, image)]),
        then ends it: its read-backs are in its own run folder."""
        session, w = self.session, self.session.w
        w.step("the second copy's chips are done: end it")
        process = self.copy.process
        if not self.started:
            status, errors = self.copy.ended(session.slow(5))
            w.fail(INV_SHARED, f"the second copy on the same program folder did not start (status "
                               f"{describe(status)}): {errors[-600:]}")
        deadline = time.monotonic() + session.slow(session.tw.run_bound)
        state, problem = None, ""
        judged = not declared(NO_WORLD_STATE)
        while judged and time.monotonic() < deadline:
            state, problem = ask_state(process, session.slow(5))
            if state is None:
                w.cannot("the second copy's chips", NO_WORLD_STATE, problem)
            if all(any(state[c].holds(i, p) for p, i in images) for c in self.chips):
                break
            time.sleep(0.3)
        status = self.copy.stop(session.slow(session.tw.stop_bound))
        if status is None:
            process.kill()
        shown = "; ".join(f"{c} {state[c].describe()}" for c in self.chips) if state else "no state"
        w.check(not judged or (state is not None and
                               all(any(state[c].holds(i, p) for p, i in images) for c in self.chips)),
                INV_SHARED, lambda: f"the second copy's chips did not end with the profile's image "
                                    f"({', '.join(f'{p}: {i}' for p, i in images)}): {shown}")
        w.check(status in (0, 3), INV_SHARED, lambda: f"the second copy ended with status {describe(status)}")
        dumps = [name for name in os.listdir(self.run_dir) if name.startswith("dump")]
        w.check(dumps or not judged or not any(p != "kt" for p, _ in images), INV_SHARED,
                lambda: f"the second copy's run folder holds no read-back: {sorted(os.listdir(self.run_dir))}")
