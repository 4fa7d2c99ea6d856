"""One start of the tool in the walk: its world, its steps, and the promises checked after each.

A session starts the tool on the walk's folders, opens the result ports as scripts would, takes
the steps the walk draws (Scan, runs with cables pulled and put back in them, stray words, a
Stop), and ends the tool as an operator or the system would (Exit and a signal, SIGINT,
SIGTERM, two of them, kill -9). What a step's answer says only judges the step: the next step
was drawn from the seed before it was taken."""

import os
import re
import signal
import time

from chaoslib import tool_encodings, tool_state, tool_world
from chaoslib.tool_process import ComReader, OstrelProcess
from chaoslib.tool_settings import bindings, parse
from chaoslib.walk import LIMITS, NO_HUB_PORTS, NO_WORLD_STATE, declared, describe_status

# The promises, as the failure report names them.
# Why a drawn step is not taken.
NO_PIPE = "the run folder takes no file: the tool made no usb-world pipe there"

INV_ENDS = "every run ends within a bound"
INV_COUNTED = "every chip present is counted once"
INV_FAULTY = "a chip with a fault or unplugged during its run never passes"
INV_CLEAN = "a clean chip left alone passes"
INV_VERDICT = "each COM port gets one verdict per run, the right one"
INV_REFUSED = "a refused profile or folder touches no chip"
INV_PROFILE = "the profile chosen is the one that runs"
INV_WHOLE = "the settings and profiles are whole after any kill"
INV_TEMP = "no temporary file outlives the next start"
INV_STATUS = "the process ends only with a status the README names"
INV_SANITIZER = "no sanitizer report"
INV_MEMORY = "memory per chip stays under the bench goal"
INV_SCAN = "Scan binds every chip in its ROM that a panel may take"
INV_PIPE = "the world's pipe takes every line the walk writes, and answers one it refuses"
INV_IMAGE = "a chip passed holds the image of the profile chosen"

PROGRESS = re.compile(r"^(GProgress|TProgress|T_New_State) ")
RUN_COUNTS = re.compile(r"\*\*This run:\t(\d+) successful, (\d+) failed")
SESSION_COUNTS = re.compile(r"\*\*Successful Operations:\t(\d+)\s*\n\*\*Failed Operations:\t(\d+)")
LIST_STARTED = re.compile(r"Start processing (.+?) <LIST/>")
# What a refused Start says (the profile's problem, or no port to run on).
REFUSALS = ("No USB ports selected", "No profile operations selected", "Profile error", "Invalid Player Profile",
            "configuration sheet is open", "Start refused")
ROOM = 1 << 20  # the least room the run folder's disk must report for a Start (README)
END_KINDS = ("SIGTERM", "SIGINT", "two SIGTERMs", "Exit, then SIGTERM", "input closed, then SIGINT", "kill -9",
             "kill -9 during Scan", "two SIGTERMs 50 ms apart")
END_WEIGHTS = (4, 3, 1, 2, 1, 2, 2, 1.5)


class Chip:
    """The walk's record of the device on one port of the world."""

    def __init__(self, device):
        self.device = device
        self.present = device.model != "none"
        self.fresh = True  # as it powered up, no list run on it since
        self.touched = False  # a cable pulled or put back by the walk in this start
        self.known = True  # False once it may have left the bus on its own (a fault)
        self.runs = 0  # list runs the tool gave it in this start


class Session:
    def __init__(self, tw, world, plan):
        self.tw = tw
        self.w = tw.w
        self.world = world
        self.plan = plan  # what the walk drew for this start (see ToolWalk.plan_session)
        self.chips = [Chip(d) for d in world.devices]
        self.process = None
        self.readers = {}  # panel number (0 for A) -> ComReader
        self.stuck = {}  # the same, for ports opened and never read
        self.running = False  # the walk's judgement: a run is on (a Start was taken, not yet stopped)
        self.session_successes = 0
        self.session_failures = 0
        self.log_seen = 0  # bytes of ostrel.log judged so far
        self.ended = False
        self.scanned = False
        self.scan_found = []
        self.scan_certain = False
        self.present_at_start = {}
        self.state_at_start = None  # the world's state just before the last Start
        self.window_said = ""  # what the window showed when the tool was ended (tool_window)
        self.started_at = 0.0
        self.stopped_at = None
        # Cables moved shortly before a Start: the tool may see them after it, as a user who
        # replugs a chip and presses Start at once: they count as moved during the run.
        self.recent = []

    # ---- small helpers

    def slow(self, seconds):
        return seconds * self.tw.slow

    def fail(self, invariant, detail):
        self.tw.fail(invariant, detail, self.process)

    def note(self, text):
        self.w.note(text)

    def log_text(self):
        try:
            with open(os.path.join(self.tw.run_dir, "ostrel.log"), "rb") as log:
                return log.read().decode("utf-8", "replace").replace("\r\n", "\n")
        except OSError:
            return ""

    def chip_of_binding(self, binding):
        """(exists, Chip or None) of the port a saved binding names."""
        exists, device = self.world.port_at_binding(*binding)
        return exists, (self.chips[self.world.devices.index(device)] if device else None)

    def profile(self):
        return self.plan.profile

    def run_folder_usable(self):
        return self.plan.trap is None or self.plan.trap[0] != "run"

    def settings_usable(self):
        return self.plan.trap is None or self.plan.trap[0] != "settings"

    def check_alive(self, during):
        report = self.process.sanitizer_report()
        if report:
            self.fail(INV_SANITIZER, f"{during}:\n{report}")
        if not self.process.alive() and not self.ended and self.process.ended_by_walk is None:
            status = self.process.wait(5)
            self.fail(INV_STATUS, f"the tool ended on its own {during}, with status {describe_status(status)}; "
                                  f"standard error ends:\n" + "\n".join(self.process.err.lines()[-15:]))

    # ---- start

    def spawn(self, also=""):
        tw = self.tw
        display = "window" if self.plan.window else "headless"
        arguments = ["--display", display, "--run-dir", tw.run_dir, "--settings", tw.settings.path,
                     "--program-dir", tw.program_dir, "--world", self.plan.world_file]
        arguments += self.world.sim_fault_arguments()
        if self.plan.disk_room is not None:
            arguments += ["--sim-disk-room", str(self.plan.disk_room)]
        self.w.step(f"start ostrel {' '.join(arguments[8:]) or ''}".rstrip() +
                    f" (world: {self.world.describe()}){also}")
        for number, device in enumerate(self.world.devices, 1):
            self.note(f"  port {number}: {device.name()} {device.describe()}")
        environment = dict(tw.environment)
        if self.plan.window:
            environment["DISPLAY"] = tw.display.name
            # The toolkit keeps memory for the life of the process, as the window tests say.
            environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        self.process = OstrelProcess(tw.binary, arguments, tw.run_dir, environment, self.note)
        tw.processes.append(self.process)

    def start_and_signal(self, name, delay):
        """A stop signal `delay` s after the tool's own code began (no program can take a signal
        while the system's loader still maps its libraries: the moment it holds or catches its
        stop signals, as the system tells, or after a bound), while it is still starting: it stops
        once it has started, idle, with status 0 (README "Stopping")."""
        self.spawn(f", then {name} {delay * 1000:.0f} ms after its own code began")
        began = self.process.wait_for_signal_hold(getattr(signal, name), self.slow(10))
        time.sleep(max(0.0, began + delay - time.monotonic()))
        self.process.signal(getattr(signal, name))
        status = self.process.wait(self.slow(20))
        self.ended = True
        self.tw.last_end = f"{name} at the start"
        report = self.process.sanitizer_report()
        if report:
            self.fail(INV_SANITIZER, f"{name} at the start:\n{report}")
        if status is None:
            self.fail(INV_ENDS, f"the tool did not end within {self.slow(20):.0f} s of a {name} "
                                f"{delay * 1000:.0f} ms after its start")
        self.w.check(status == 0, INV_STATUS,
                     lambda: f"a {name} {delay * 1000:.0f} ms after the start ended the tool with status "
                             f"{describe_status(status)} (0: it stops once it has started, idle); standard "
                             "error ends:\n" + "\n".join(self.process.err.lines()[-10:]))

    def start_refused(self, why):
        """A start the walk's record says the tool refuses (a world file it cannot read, something
        at ostrel.lock it cannot hold the folder with): it ends at once with status 2, naming it."""
        self.spawn()
        if self.process.settle(self.slow(20)):
            self.fail(INV_STATUS, f"the tool started and took its standard input, though {why}: it must end with "
                                  "status 2 and say why")
        status = self.process.wait(self.slow(5))
        self.w.check(status == 2, INV_STATUS,
                     lambda: f"{why}, and the tool ended with status {describe_status(status)}, not 2; standard "
                             "error:\n" + "\n".join(self.process.err.lines()[-15:]))
        self.w.check(self.refused_world() or self.refused_lock(), INV_STATUS,
                     lambda: f"{why}, and the tool's refusal does not name it; standard error:\n"
                             + "\n".join(self.process.err.lines()[-15:]))

    def start(self):
        """A start the walk's record says the tool takes: it comes up and answers."""
        self.spawn()
        if not self.process.settle(self.slow(20)):
            status = self.process.wait(self.slow(5))
            took = time.monotonic() - self.process.started
            lock = f" (ostrel.lock in its run folder is {self.plan.lock})" if self.plan.lock else ""
            if status is not None:
                self.fail(INV_STATUS if took < self.slow(20) else INV_ENDS,
                          f"the tool ended {took:.1f} s after its start with status {describe_status(status)} on a "
                          f"world, options and folders it must take{lock}; standard error:\n" +
                          "\n".join(self.process.err.lines()[-15:]))
            self.fail(INV_ENDS, "the tool did not answer its standard input within "
                                f"{self.slow(20):.0f} s of its start{lock}")
        self.check_alive("at its start")
        self.check_after_start()
        self.open_readers()

    def refused_lock(self):
        """Something at ostrel.lock the tool cannot hold the folder with, refused at once with
        status 2 and a reason naming it: the start ends there, judged."""
        errors = [line for line in self.process.err.lines() if line.strip()]
        if not self.plan.lock or not any("ostrel.lock" in line for line in errors):
            return False
        self.ended = True
        self.tw.last_end = "a refused ostrel.lock"
        self.note(f"ostrel.lock as {self.plan.lock} was refused with a reason: {errors[-1]}")
        return True

    def refused_world(self):
        """A world file in an encoding the tool may refuse, refused naming it (status 2): the
        start ends there, judged."""
        encoding = self.plan.world_encoding
        errors = [line for line in self.process.err.lines() if line.strip()]
        if not encoding:
            return False
        self.ended = True
        self.tw.last_end = "a refused world file"
        self.w.check(any(tool_encodings.NAMES_ENCODING.search(line) for line in errors), INV_STATUS,
                     lambda: f"the world file in {encoding} was refused without naming its encoding: "
                             + " | ".join(errors[-4:]))
        self.note(f"the world file in {encoding} was refused, naming its encoding: {errors[-1:]}")
        return True

    def check_after_start(self):
        """What a start promises about the folders a kill or a damaged file left, and about
        settings saved in another encoding."""
        tw = self.tw
        plan = self.plan
        set_aside = [line for line in self.process.err.lines() if "is not a settings file" in line]
        if plan.settings_encoding and set_aside:
            # Windows reads a profile in UTF-16 by its byte-order mark and one in Windows-1252 as
            # it is: only UTF-16 without its mark may be taken for bytes no text holds.
            self.w.check(plan.settings_encoding == tool_encodings.UTF16_BARE, INV_PROFILE,
                         lambda: f"settings saved in {plan.settings_encoding} naming the profile "
                                 f"'{plan.profile.folder}' were set aside as damaged: the tool starts with fresh "
                                 f"settings and another profile: {set_aside[0]}")
            plan.profile, plan.com, plan.panels = None, False, 4
            tw.settings.expected = {}
        if plan.settings_garbled is not None and self.settings_usable():
            kept = [n for n in os.listdir(tw.settings_dir) if n.startswith(os.path.basename(tw.settings.path) + ".damaged")]
            found = False
            for name in kept:
                with open(os.path.join(tw.settings_dir, name), "rb") as damaged:
                    found = found or damaged.read() == plan.settings_garbled
            self.w.check(found, INV_WHOLE,
                         lambda: "settings holding bytes no text holds were not kept aside as FILE.damaged at "
                                 f"the start (the settings folder holds {sorted(os.listdir(tw.settings_dir))})")
        leftovers = tw.temporary_files()
        self.w.check(not leftovers, INV_TEMP,
                     lambda: "after the start (the last one ended by " + (tw.last_end or "nothing") +
                             "), these files are left: " + ", ".join(leftovers))
        changed = tw.profiles.changed_files()
        self.w.check(not changed, INV_WHOLE, lambda: "the profiles changed under the tool: " +
                     "; ".join(f"{p} {what}" for p, what in changed[:5]))

    def open_readers(self):
        plan = self.plan
        if not plan.com or not self.run_folder_usable():
            return
        panels = plan.panels
        deadline = time.monotonic() + self.slow(5)
        for number in range(panels):
            mode = plan.readers[number]
            if mode == "never":
                continue
            path = os.path.join(self.tw.run_dir, f"COM{number + 1}")
            while not os.path.exists(path) and time.monotonic() < deadline:
                time.sleep(0.05)
            reader = ComReader(path, late=mode in ("late", "stuck"))
            if reader.open():
                # A stuck reader holds the port open and never reads: its verdicts are not judged,
                # but the tool must not wait on it for ever.
                (self.stuck if mode == "stuck" else self.readers)[number] = reader
            else:
                self.note(f"COM{number + 1} could not be opened: {reader.error}")
        self.note("result ports read: " + ", ".join(f"COM{n + 1} {plan.readers[n]}" for n in range(panels)))

    # ---- the binding of panels to ports

    def binding(self):
        """Panel number -> Chip (or None for a port the world holds no device on) of the panels
        bound now, from the settings the tool saved; None when they cannot tell (a Scan in a
        start whose settings folder cannot be written, or a file that does not parse)."""
        if self.plan.settings_garbled is not None or (not self.settings_usable() and self.scanned):
            return None  # the file holds no binding, or not the last Scan's
        text, _ = self.tw.settings.read()
        if text is None:
            return None
        sections, _ = parse(text)
        if sections is None:
            return None
        found = {}
        for number, binding in bindings(sections).items():
            exists, chip = self.chip_of_binding(binding)
            if number < self.plan.panels and exists:
                found[number] = chip
        return found

    # ---- steps

    def scan(self):
        self.w.step("Scan" + (" (during a run: it must bind nothing)" if self.running else ""))
        before = None if self.running else self.world_state("before Scan")
        self.process.send("Scan\n")
        self.settle("Scan")
        if before is not None:
            after = self.world_state("after Scan")
            if after is not None:
                self.judge_scan(before, after)
        if not self.running:
            self.scanned = True
            # What Scan can bind, as the walk knows the world: for a judgement when the settings
            # cannot show the bindings.
            self.scan_found = [c for c in self.chips if c.device.model in tool_world.BINDABLE and c.present]
            self.scan_certain = all(c.known for c in self.chips if c.device.model in tool_world.BINDABLE) and not any(
                f.name == "driver-load-ms" for c in self.scan_found for f in c.device.all_faults())

    # ---- the world's own state: the known answer

    def world_state(self, why):
        """{"H.P": PortState} of the simulated world now, asked through its pipe. None when the
        walk's record says there is no pipe (the run folder takes no file) or the machine declares
        a world that does not answer `state` (noted: no image is judged); a world that does not
        answer otherwise fails the walk."""
        if not self.run_folder_usable():
            return None
        if declared(NO_WORLD_STATE):
            self.note(f"the world's state is not asked {why}: {LIMITS[NO_WORLD_STATE]} ({NO_WORLD_STATE}=1)")
            return None
        state, problem = tool_state.ask_state(self.process, self.slow(5))
        if state is None:
            self.w.cannot(f"the world's state {why}", NO_WORLD_STATE, problem)
        return state

    def judge_scan(self, before, after):
        """Every port whose device sat in its ROM (bulk or HID) or recovery loader from before
        Scan to after it, its drivers loaded, is one Scan binds while the panels take them all;
        none Scan binds holds anything else. The world says which ports hold such chips; the
        bindings Scan made are read from the settings it saved, the tool's own output and the one
        witness of them (a Scan that cannot save, or settings that are no file, are not judged)."""
        if self.plan.settings_garbled is not None or not self.settings_usable():
            return
        recently = time.monotonic() - self.slow(1.5)
        certain, possible = [], set()
        for chip in self.chips:
            name = chip.device.name()
            was, now = before.get(name), after.get(name)
            if was is None or now is None:
                continue
            if was.is_rom() or now.is_rom() or "returning" in (was.ids, now.ids):
                possible.add(name)
            loading = any(f.name == "driver-load-ms" and int(f.value) > 0 for f in chip.device.all_faults())
            moved = any(at > recently for at, _, c, _ in self.recent if c is chip)
            if was.is_rom() and now.is_rom() and was.ids == now.ids and was.transfers == now.transfers and \
                    not loading and not moved:
                certain.append(name)
        if not certain:
            return  # a Scan that finds nothing keeps the bindings it had
        text, _ = self.tw.settings.read()
        sections, _ = parse(text) if text is not None else (None, "")
        if sections is None:
            return
        bound = []
        for number, binding in sorted(bindings(sections).items()):
            exists, device = self.world.port_at_binding(*binding)
            bound.append(device.name() if device else f"{binding[0]} port {binding[1]}")
        foreign = [name for name in bound if name not in possible]
        self.w.check(not foreign, INV_SCAN,
                     lambda: f"Scan bound {foreign}, which hold no chip in its ROM or recovery loader; the world "
                             f"after Scan: " + "; ".join(f"{n} {s.describe()}" for n, s in sorted(after.items())))
        missing = [name for name in certain if name not in bound]
        if len(certain) <= self.plan.panels:
            self.w.check(not missing, INV_SCAN,
                         lambda: f"Scan left out {missing} of the {len(certain)} chips in their ROM "
                                 f"({', '.join(certain)}), with {self.plan.panels} panels shown: it bound {bound}")
        else:
            self.w.check(len(bound) >= self.plan.panels, INV_SCAN,
                         lambda: f"Scan bound {len(bound)} ports ({bound}) of the {len(certain)} chips in their ROM, "
                                 f"fewer than the {self.plan.panels} panels shown")

    def settle(self, during):
        if not self.process.settle(self.slow(30)):
            self.check_alive(f"after {during}")
            self.fail(INV_ENDS, f"standard input was not answered within {self.slow(30):.0f} s after {during}")
        # A sanitizer that reports and lets the tool go on (undefined behaviour) is caught at the step.
        self.check_alive(f"after {during}")

    def word(self, text):
        shown = text if len(text) < 60 else text[:40] + f"... ({len(text)} bytes)"
        self.w.step(f"word {shown!r}")
        self.process.send(text + "\n")
        self.settle(f"the word {shown!r}")

    def move_world(self, what, line):
        """Writes a line that moves the world (a cable, a hub) on its pipe, as a step. False (the
        step not taken) when the walk's record says there is no pipe: the tool makes none in a
        run folder that takes no file. A pipe that takes nothing, or does not answer a line it
        refuses after it, fails the walk: the step would be counted as taken when it was not."""
        if not self.run_folder_usable():
            self.w.not_taken(what, NO_PIPE)
            return False
        self.w.step(what)
        problem = self.process.hands(line)
        if not problem and not self.process.hands_barrier(self.slow(5)):
            problem = f"the pipe did not answer a line it refuses within {self.slow(5):.0f} s"
        if problem:
            self.fail(INV_PIPE, f"{what}: {problem}")
        return True

    def hands(self, action, chip, during_run):
        name = chip.device.name()
        if not self.move_world(f"usb-world: {action} {name} ({chip.device.model})"
                               + (" during the run" if during_run else ""), f"{action} {name}"):
            return False
        self.recent.append((time.monotonic(), action, chip, chip.present))
        chip.touched = True
        if action == "unplug":
            chip.present = False
        else:
            chip.present = True
            chip.fresh = True
            chip.known = True
        return True

    def hub_hands(self, action, hub, during_run):
        """An external hub pulled out, plugged back or both, by the port it hangs on: every chip
        below it moves with it. The chips moved (none when the world's pipe refused the line)."""
        port = f"{hub.parent[0]}.{hub.parent[1]}"
        what = f"usb-world: {action} {port}, the port hub {hub.number} hangs on" + (" during the run" if during_run else "")
        if declared(NO_HUB_PORTS):
            self.w.not_taken(what, f"{LIMITS[NO_HUB_PORTS]} ({NO_HUB_PORTS}=1)")
            return []
        mark = self.process.err.mark()
        if not self.move_world(what, f"{action} {port}"):
            return []
        refused = [line for line in self.process.err.lines(mark)
                   if f"port {port}" in line or f"'{action} {port}" in line]
        if refused:
            # A world whose pipe takes no hub's port answers that no device is on that port.
            self.w.cannot(what, NO_HUB_PORTS, refused[0].replace("ostrel: usb-world: ", "the pipe says: "))
        below = self.world.hubs_below(hub)
        chips = [c for c in self.chips if c.device.hub in below]
        now = time.monotonic()
        for chip in chips:
            self.recent.append((now, action, chip, chip.present))
            chip.touched = True
            chip.present = action != "unplug"
            if chip.present:
                chip.fresh, chip.known = True, True
        return chips

    # ---- a run

    def run(self, rng, events, natural, stop_after, end=None):
        """Start, the events at their moments, then the run's end (its lists' own end, or a Stop
        after `stop_after` s), then the Stop and the judgement. `end` ends the tool in the run."""
        profile = self.profile()
        before_binding = self.binding()
        # The one answer a step follows: a Start that finds no panel bound (the bindings are those
        # the tool saved) is refused by the tool's letter ("No USB ports selected"), and then no
        # Stop can be taken and no run waited for; the steps drawn for the run are still taken.
        refused_why = self.refusal_expected(before_binding)
        self.w.step("Start" + (f" (the tool must refuse it: {refused_why})" if refused_why else ""))
        marks = {n: len(r.timed()) for n, r in self.readers.items()}
        out_mark = self.process.out.mark()
        log_mark = len(self.log_text())
        dumps = self.tw.dump_states()
        self.state_at_start = self.world_state("before Start")
        self.process.send("Start\n")
        started = time.monotonic()
        for n, reader in self.readers.items():
            if reader.late:
                reader.read_from(started + self.plan.late_delays[n])
        self.settle("Start")
        said = [line for line in self.process.out.lines(out_mark) if not PROGRESS.match(line)]
        refusal = [line for line in said if any(phrase in line for phrase in REFUSALS)]
        uncertain = profile.uncertain() if profile is not None else ""
        room = [line for line in refusal if "not enough space" in line or "free" in line]
        if room and not refused_why and self.plan.disk_room is not None:
            # The read-backs the bound panels need may not fit: a Start refused for that, with the
            # reason, is as right as a run whose read-backs fail.
            refused_why = f"the run folder's disk has {self.plan.disk_room} bytes free: {room[0]}"
        if refusal and not refused_why and profile is None:
            refused_why = "the tool's own choice of profile (fresh settings) refused: " + refusal[0]
        if refusal and not refused_why and uncertain and not all("No USB ports selected" in l for l in refusal):
            # Read or refused naming its encoding: either is right; what the tool said decides
            # which the walk judges (no draw follows from it).
            named = [line for line in self.process.out.lines() if tool_encodings.NAMES_ENCODING.search(line)]
            self.w.check(named, INV_PROFILE,
                         lambda: f"the profile {profile.describe()} ({uncertain}) was refused without a word of "
                                 "its encoding; the tool said:\n" + "\n".join(refusal[:6]))
            refused_why = f"the tool refused the profile ({uncertain}) naming its encoding"
        if refusal and not refused_why:
            if all("No USB ports selected" in line for line in refusal):
                found = ", ".join(describe_chip(c) for c in self.scan_found[:4]) if before_binding is None else \
                    ", ".join(f"panel {chr(65 + n)}: {describe_chip(c)}" for n, c in sorted(before_binding.items())[:4])
                where = f" (the settings folder is {self.plan.trap[1]})" if not self.settings_usable() else ""
                self.fail(INV_CLEAN, f"Start says 'No USB ports selected' after a Scan that found chips{where}: "
                                     f"{found}; no chip can pass")
            self.fail(INV_PROFILE, f"Start was refused, while the profile {profile.describe()} can run and "
                                   "panels are bound: the tool said\n" + "\n".join(refusal[:8]))
        if refused_why:
            self.judge_refusal(refused_why, marks, out_mark, log_mark, dumps, started)
            self.take_events(events, started, during_run=False)
            if end:
                self.end_session(end, rng)
            return
        self.running = True
        bound = before_binding
        window = self.slow(1.0)
        actions = [a for a in self.recent if a[0] > started - window]  # (time, action, chip, present before)
        self.recent = []
        self.check_known_chips(bound, said, actions)
        # Panels whose port certainly holds a chip at Start: their verdict counts.
        self.present_at_start = {n: chip is not None and chip.present and chip.known
                                 for n, chip in (bound or {}).items()}
        self.started_at = started
        moved, stopped_at = self.take_events(events, started, during_run=True)
        actions += moved
        if stopped_at is not None:
            natural = False
        if stopped_at is None and end is None:
            if natural:
                self.w.step("wait for the run's lists to end")
                self.wait_for_ends(bound, actions, started, marks, out_mark)
            else:
                wait = started + stop_after - time.monotonic()
                self.w.step(f"wait {stop_after:.2f} s from Start, then Start again (Stop)")
                if wait > 0:
                    time.sleep(wait)
            self.process.send("Start\n")
            stopped_at = time.monotonic()
            self.settle("the stopping Start")
        if end:
            self.end_session(end, rng, run=(bound, actions, started, marks, log_mark, natural))
            return
        self.running = False
        self.judge_run(bound, actions, started, stopped_at, marks, log_mark, natural)

    def take_events(self, events, started, during_run):
        """The run's events at their moments from Start: (cables moved, when a Start stopped the
        run). A Start that was refused has nothing to stop: its events' own Start is not taken."""
        moved = []
        for at, kind, target in events:
            wait = started + at - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            if kind in ("unplug", "plug", "replug"):
                if self.hands(kind, target, during_run):
                    moved.append(self.recent.pop() if during_run else None)
            elif kind.startswith("hub "):
                took = self.hub_hands(kind[4:], target, during_run)
                if during_run:
                    moved += [self.recent.pop() for _ in took]
            elif kind == "Start":
                if not during_run:
                    continue
                self.w.step("Start (a second Start: it stops the run)")
                self.process.send("Start\n")
                stopped_at = time.monotonic()
                self.settle("the stopping Start")
                return [m for m in moved if m], stopped_at
            elif kind == "Scan":
                self.scan()
            else:
                self.word(kind)
        return [m for m in moved if m], None

    def check_known_chips(self, bound, said, actions):
        """At Start each panel whose chip no operation knows says "Unrecognized device.": more of
        them than the walk's record allows means chips the chosen profile names are not known. A
        chip plugged just before Start may arrive after it and be named once more. (No more: the
        README names no rule by which a panel whose chip the first operation updates says it once
        more where a later operation does not know what the first one left.)"""
        if bound is None:
            return
        allowed = sum(1 for chip in bound.values() if chip is None or not self.must_end(chip, actions))
        allowed += sum(1 for a in actions if a[1] in ("plug", "replug") and a[2] in bound.values())
        unknown = sum(1 for line in said if line == "#Unrecognized device.")
        if unknown > allowed:
            known = ", ".join(f"panel {chr(65 + n)}: {describe_chip(c)}" for n, c in sorted(bound.items())
                              if c is not None and self.must_end(c, actions))
            self.fail(INV_PROFILE, f"at Start {unknown} panels said 'Unrecognized device.', while at most {allowed} "
                                   f"have a chip the profile {self.profile().describe()} does not name; the chips its "
                                   f"first operation names: {known}")

    def refusal_expected(self, binding):
        """Why the tool must refuse this Start, or ''."""
        profile = self.profile()
        if profile is not None and profile.refused():
            return "the profile " + profile.describe() + " has no operation that can run"
        if not self.run_folder_usable():
            return f"the run folder is {self.plan.trap[1]}"
        if self.plan.disk_room is not None and self.plan.disk_room < ROOM:
            return f"the run folder's disk has {self.plan.disk_room} bytes free, less than 1 MiB"
        if binding is not None and not binding:
            return "no panel is bound to a port"
        if binding is None and self.scanned and not self.scan_found and self.scan_certain:
            return "no panel is bound to a port (Scan found no chip)"
        return ""

    def judge_refusal(self, why, marks, out_mark, log_mark, dumps, started):
        """A refused Start: nothing reaches a chip, and the tool says why."""
        time.sleep(self.slow(1.0))
        lines = self.process.out.lines(out_mark)
        # A started run shows in its lists' steps and bars (a panel's line cleared at Start is no
        # line on standard output), its verdicts, the log's "Start processing" and its read-backs.
        touched = [line for line in lines if line in self.tw.command_texts() or
                   (PROGRESS.match(line) and not line.endswith(" 0 %"))]
        verdicts = {n: words for n, words in self.run_words(marks).items() if words}
        started_lists = LIST_STARTED.findall(self.log_text()[log_mark:])
        changed_dumps = self.tw.changed_dumps(dumps)
        if "no panel is bound" in why:
            return
        evidence = []
        if touched:
            evidence.append("standard output shows a run at work: " +
                            " | ".join(touched[:6]))
        if verdicts:
            evidence.append("result ports got verdicts: " + str({f"COM{n + 1}": v for n, v in verdicts.items()}))
        if started_lists:
            evidence.append("ostrel.log: Start processing " + ", ".join(started_lists[:4]))
        if changed_dumps:
            evidence.append("read-backs written: " + ", ".join(changed_dumps))
        if evidence:
            self.fail(INV_REFUSED, f"Start must be refused ({why}), yet:\n" + "\n".join(evidence) +
                      "\nstandard output after Start:\n" + "\n".join(l for l in lines if not PROGRESS.match(l))[:3000])
        said = [line for line in lines if line.startswith("#") and len(line) > 1]
        self.w.check(said, INV_REFUSED, lambda: f"Start was refused ({why}) without a word why on standard output; "
                                                f"it said: {lines[:10]}")

    def must_end(self, chip, actions):
        """Whether the panel of this chip owes an end without a Stop: a chip on the port at
        Start that its profile updates, with no cable moved on the port."""
        if chip is None or not chip.present or not chip.known or not chip.fresh:
            return False  # a chip an earlier run left in another state may be one no list knows
        if any(a[2] is chip for a in actions):
            return False
        if any(f.name == "driver-load-ms" for f in chip.device.all_faults()):
            return False
        profile = self.profile()
        return profile is not None and not profile.uncertain() and \
            profile.first_serves(chip.device.model, chip.device.chip())

    def wait_for_ends(self, bound, actions, started, marks, out_mark):
        """Waits until every panel whose list must end has a verdict, or the bound."""
        limit = self.slow(self.tw.run_bound)
        if bound is None or not self.readers:
            time.sleep(min(limit, self.slow(3)))
            return
        waiting = {n for n, chip in bound.items() if n in self.readers and self.must_end(chip, actions)}
        while waiting and time.monotonic() - started < limit:
            waiting = {n for n in waiting if len(self.readers[n].timed()) <= marks[n]}
            if not waiting:
                return
            self.check_alive("during a run")
            time.sleep(0.05)
        if waiting:
            said = [line for line in self.process.out.lines(out_mark) if not PROGRESS.match(line)]
            self.fail(INV_ENDS, "no verdict within {:.0f} s of Start on ".format(limit) +
                      ", ".join(f"COM{n + 1} ({describe_chip(bound[n])})" for n in sorted(waiting)) +
                      f"; profile {describe_profile(self.profile())}; standard output since Start ends:\n" +
                      "\n".join(said[-12:]))

    def run_timed(self, marks):
        """Panel -> [(arrival, verdict)] read since the marks."""
        return {n: r.timed()[marks[n]:] for n, r in self.readers.items()}

    def run_words(self, marks):
        return {n: [v for _, v in timed] for n, timed in self.run_timed(marks).items()}

    def wait_for_counts(self, log_mark, what):
        """The run's counts, once the stopped run is idle (or the tool, signalled, has ended):
        (successful, failed, log text since the mark). A second stop signal ends the tool at once
        and its run's counts are still written (README "Stopping")."""
        deadline = time.monotonic() + self.slow(self.tw.stop_bound)
        while time.monotonic() < deadline:
            gone = not self.process.alive()
            text = self.log_text()[log_mark:]
            found = RUN_COUNTS.search(text)
            if found:
                return int(found.group(1)), int(found.group(2)), text
            if gone:
                self.fail(INV_COUNTED, f"the tool ended after {what} without its run's '**This run:' counts in "
                                       "ostrel.log; the log's last lines:\n" + "\n".join(text.splitlines()[-8:]))
            stopped = [line for line in self.process.out.lines() if "The event log" in line and "cannot be written" in line]
            if stopped and self.plan.disk_room is not None:
                # A run is let start with a megabyte of room or more: a read-back that does not fit
                # is not written, and the log's own lines still fit in what is left.
                self.fail(INV_COUNTED, f"the event log stopped taking lines with {self.plan.disk_room} bytes of room "
                                       f"given to the disk, and the run's counts are lost: {stopped[0]}")
            self.check_alive(f"waiting for the counts after {what}")
            time.sleep(0.1)
        self.fail(INV_ENDS, f"no '**This run:' counts in ostrel.log within {self.slow(self.tw.stop_bound):.0f} s of "
                            f"{what}: the stopped run never became idle; the log's last lines:\n" +
                  "\n".join(self.log_text()[log_mark:].splitlines()[-12:]))

    def judge_run(self, bound, actions, started, stopped_at, marks, log_mark, natural, by_signal=None):
        """The promises of a run that ended (by its Stop, or a signal)."""
        w = self.w
        profile = self.profile()
        counts = None
        if self.run_folder_usable():
            counts = self.wait_for_counts(log_mark, by_signal or "the stopping Start")
        # What the late readers find, and the verdicts still on their way.
        for reader in self.readers.values():
            reader.read_from(0)
        self.wait_for_verdicts(bound, marks)
        timed = self.run_timed(marks)
        verdicts = {n: [v for _, v in t] for n, t in timed.items()}
        for n, reader in self.readers.items():
            if reader.pending() and not self.process.alive():
                verdicts[n].append(reader.pending())  # cut short by the tool's end
        w.note("verdicts: " + ", ".join(f"COM{n + 1} {v}" for n, v in sorted(verdicts.items())) +
               (f"; counts {counts[0]} successful, {counts[1]} failed" if counts else ""))
        for n, got in verdicts.items():
            bad = [v for v in got if v not in ("OK", "NG")]
            w.check(not bad, INV_VERDICT, lambda: f"COM{n + 1} got {bad}: a verdict is OK or NG")
        before = self.state_at_start
        after = self.world_state("after the run") if before is not None and self.process.alive() else None
        if after is not None:
            w.note("the world after the run: " + "; ".join(f"{n} {s.describe()}" for n, s in sorted(after.items())))
        states = (before, after) if after is not None else None
        if bound is not None:
            self.judge_panels(bound, actions, started, timed, verdicts, natural and by_signal is None, states)
        if counts is not None:
            self.stopped_at = stopped_at
            self.judge_counts(counts, bound, verdicts, actions)
            if profile is not None:
                lists = set(LIST_STARTED.findall(counts[2]))
                foreign = lists - profile.list_names()
                w.check(not foreign, INV_PROFILE,
                        lambda: f"the run ran the lists {sorted(foreign)}, which are not the chosen profile's "
                                f"({profile.describe()})")
        self.after_run(bound)
        for reader in self.readers.values():
            if reader.late:
                reader.read_from(float("inf"))

    def wait_for_verdicts(self, bound, marks):
        """Each bound panel owes its run a verdict: wait for every open port to have one."""
        if bound is None:
            time.sleep(self.slow(0.5))
            return
        deadline = time.monotonic() + self.slow(5)
        while time.monotonic() < deadline:
            if all(len(self.readers[n].timed()) > marks[n] for n in bound if n in self.readers):
                return
            time.sleep(0.05)

    def judge_panels(self, bound, actions, started, timed, verdicts, natural, states):
        w = self.w
        profile = self.profile()
        slack = self.slow(1.0)
        if states is not None and profile is not None:
            self.judge_images(bound, actions, verdicts, natural, states)
        for n, reader in self.readers.items():
            got = verdicts[n]
            if n not in bound:
                w.check(not got, INV_VERDICT, lambda: f"COM{n + 1}, whose panel is bound to no port, got {got}")
                continue
            chip = bound[n]
            moves = [a for a in actions if a[2] is chip]
            arrivals = sum(1 for a in moves if a[1] in ("plug", "replug"))
            w.check(1 <= len(got) <= 1 + arrivals, INV_VERDICT,
                    lambda: f"COM{n + 1} (panel {chr(65 + n)}, {describe_chip(chip)}) got {got} in one run; "
                            f"it owes one verdict per list run: 1" + (f" to {1 + arrivals} (chips plugged in it "
                                                                      f"during the run)" if arrivals else ""))
            if chip is None:
                continue
            times = [t for t, _ in timed[n]]
            expectation = self.expectation(chip, moves, states)
            if expectation == "fail":
                w.check("OK" not in got[:1], INV_FAULTY,
                        lambda: f"panel {chr(65 + n)} passed {describe_chip(chip)}: {self.why_fail(chip)}; "
                                f"verdicts {got}")
            if expectation == "pass" and natural:
                w.check(got == ["OK"], INV_CLEAN,
                        lambda: f"panel {chr(65 + n)}, {describe_chip(chip)}, clean and left alone with the "
                                f"profile {profile.describe()}, got {got or 'no verdict'}")
                if states is not None and states[1].get(chip.device.name()) is not None:
                    path, folder = profile.images_for(chip.device.model, chip.device.chip())[0]
                    image = self.tw.profiles.image(profile, folder)
                    state = states[1][chip.device.name()]
                    w.check(state.holds(image, path), INV_IMAGE,
                            lambda: f"panel {chr(65 + n)}, {describe_chip(chip)}, clean and left alone with the "
                                    f"profile {profile.describe()}, ended holding {state.describe()}, not the "
                                    f"{'flash image' if path == 'kt' else 'firmware'} {image} of {folder.name}")
            # A chip pulled while its list ran: that list fails (a late reader's times tell nothing).
            for at, kind, _, present_before in ([] if reader.late else moves):
                if kind == "plug" or not present_before or at < started:
                    continue
                earlier = [t for t in times if t < at]
                if earlier:
                    continue  # its list had ended before the cable moved
                later = [(t, v) for t, v in zip(times, got) if t >= at]
                if later and later[0][1] == "OK" and later[0][0] > at + slack:
                    self.fail(INV_FAULTY, f"panel {chr(65 + n)}: {describe_chip(chip)} was {kind}ged "
                                          f"{at - started:.2f} s after Start while its list ran, yet the list "
                                          f"passed ({later[0][0] - at:.2f} s later); verdicts {got}")

    def judge_images(self, bound, actions, verdicts, natural, states):
        """What each chip ended with, as the world tells it: a chip its panel passed holds the image
        of an operation of the chosen profile that names it (the firmware it boots, or its flash),
        and a clean chip left alone to the end of its list holds the first such operation's. A
        chip moved by a cable in the run is another chip by its end: not judged here."""
        w = self.w
        profile = self.profile()
        before, after = states
        for n, chip in bound.items():
            if chip is None or n not in verdicts or any(a[2] is chip for a in actions):
                continue
            name = chip.device.name()
            state = after.get(name)
            if state is None:
                continue
            images = [(path, self.tw.profiles.image(profile, folder))
                      for path, folder in profile.images_for(chip.device.model, chip.device.chip())]
            held = [image for path, image in images if image and state.holds(image, path)]
            was = before.get(name)
            newly = held and was is not None and not any(was.holds(image, path) for path, image in images)
            if natural and self.must_end(chip, actions) and newly and not chip.device.all_faults() and len(images) == 1:
                # The chip took the image in this run and its list, of one operation for it, was left
                # to end: it passed. (Where another operation follows, as the ROM load twice, the
                # chip the first one left may be one the next cannot take. A chip whose list the walk
                # did not wait for was stopped, maybe in its last command, which still ends whole.)
                w.check("OK" in verdicts[n], INV_COUNTED,
                        lambda: f"panel {chr(65 + n)}: {describe_chip(chip)} took the profile's image in this run "
                                f"(the world says {state.describe()}), yet its verdicts are {verdicts[n]}")
            if "OK" in verdicts[n]:
                w.check(held, INV_IMAGE,
                        lambda: f"panel {chr(65 + n)} passed {describe_chip(chip)} (verdicts {verdicts[n]}), yet the "
                                f"world says the chip holds {state.describe()}; the profile {profile.describe()} "
                                f"gives it " + (", ".join(f"{p}: {i}" for p, i in images) or "nothing"))

    def struck(self, chip, states):
        """Whether a fault that takes the chip off the bus at a transfer struck during the run:
        the world counts the port's transfers, from before Start to after the run."""
        if states is None:
            return False
        before, after = (s.get(chip.device.name()) for s in states)
        if before is None or after is None:
            return False
        return any(f.name == "unplug-at-transfer" and before.transfers < int(f.value, 0) <= after.transfers
                   for f in chip.device.all_faults())

    def expectation(self, chip, moves, states=None):
        """'pass', 'fail' or 'any' for the first list run of the chip in this run."""
        device = chip.device
        if not chip.present and not any(m[1] in ("plug", "replug") for m in moves):
            return "any"  # an empty port: the panel waits for a chip
        if moves or not chip.known:
            return "any"
        profile = self.profile()
        if profile is None or profile.uncertain() or self.plan.disk_room is not None:
            return "any"
        path, outcome = profile.chip_outcome(device.model, device.chip())
        if device.model not in tool_world.BINDABLE:
            return "fail" if path is None else "any"
        if outcome == "fail" or self.struck(chip, states):
            return "fail"
        for fault in device.all_faults():
            effect = tool_world.effect(fault, path, self.tw.profiles.firmware_size())
            if chip.touched:
                continue
            if effect == tool_world.ALWAYS or (effect == tool_world.ONCE and chip.runs == 0):
                return "fail"
        if path == "kt" and int(device.keys.get("flash-kb", 1 << 20)) * 1024 < len(self.tw.profiles.sample["image.nb0"]):
            return "fail"
        if outcome != "pass" or device.all_faults() or not chip.fresh or device.keys.get("flash-kb"):
            return "any"
        if not self.run_folder_usable():
            return "any"
        if path == "kt" and device.chip() == 7 and any(
                c.device.model == "rom-bulk" and c.device.chip() == 7 and c is not chip and
                (c.device.all_faults() or c.touched or not c.fresh) for c in self.chips):
            return "any"  # type-7 chips load as a group: a member in trouble holds the others
        return "pass"

    def why_fail(self, chip):
        profile = self.profile()
        path, outcome = profile.chip_outcome(chip.device.model, chip.device.chip())
        if path is None:
            return "no operation of the profile that runs updates it"
        reasons = [f"{f.text()} ({tool_world.effect(f, path, self.tw.profiles.firmware_size())} on {path})"
                   for f in chip.device.all_faults()]
        if outcome == "fail":
            reasons.append("a file of its list is damaged so that no chip can take it")
        return ", ".join(reasons) or "its flash is smaller than the image"

    def plugged_for_run(self, chip, actions):
        """Whether a cable moved the chip onto its port for the run: plugged during the run, a
        while before its Stop (one plugged just before may arrive after it), or plugged just
        before Start and not pulled out again before it."""
        mine = [a for a in actions if a[2] is chip]
        settle = self.slow(1.0)
        if any(a[1] in ("plug", "replug") and a[0] >= self.started_at and
               (self.stopped_at is None or a[0] < self.stopped_at - settle) for a in mine):
            return True
        before = [a for a in mine if a[0] < self.started_at]
        return bool(before) and before[-1][1] in ("plug", "replug")

    def judge_counts(self, counts, bound, verdicts, actions):
        """The run's counts against its verdicts: each pass counted as one success; each NG of a
        panel that had a chip, as one failure (a panel that never had one may count it or not)."""
        successful, failed, text = counts
        w = self.w
        ok = sum(v.count("OK") for v in verdicts.values())
        ng = sum(v.count("NG") for v in verdicts.values())
        if bound is not None and self.plan.com:
            had_chip = {n for n in bound if self.present_at_start.get(n) or self.plugged_for_run(bound[n], actions)}
            ng_certain = sum(verdicts[n].count("NG") for n in had_chip if n in verdicts)
            all_read = all(n in self.readers for n in bound)
            shown = ", ".join(f"COM{n + 1} {v}" for n, v in sorted(verdicts.items()) if v)
            said = (f"the result ports said {ok} OK and {ng} NG ({ng_certain} of the NG on panels that had a "
                    f"chip; each OK counts one success, each of those NG one failure): {shown}")
            if all_read:
                w.check(successful == ok and ng_certain <= failed <= ng, INV_COUNTED,
                        lambda: f"ostrel.log counts this run '{successful} successful, {failed} failed'; {said}")
            else:
                w.check(successful >= ok and failed >= ng_certain, INV_COUNTED,
                        lambda: f"ostrel.log counts this run '{successful} successful, {failed} failed', fewer than "
                                f"the ports that were read tell; {said}")
        found = SESSION_COUNTS.search(text)
        self.session_successes += successful
        self.session_failures += failed
        if found:
            total = (int(found.group(1)), int(found.group(2)))
            w.check(total == (self.session_successes, self.session_failures), INV_COUNTED,
                    lambda: f"ostrel.log counts the session {total[0]} successful and {total[1]} failed; its "
                            f"runs counted {self.session_successes} and {self.session_failures}")

    def after_run(self, bound):
        """What the run left on the chips it had, as far as the walk can tell."""
        for chip in (bound or {}).values():
            if chip is None:
                continue
            if chip.present:
                chip.fresh = False
                chip.runs += 1
                if any(f.name in ("unplug-at-transfer",) for f in chip.device.all_faults()):
                    chip.known = False  # it may have left the bus on its own
        if bound is None:
            for chip in self.chips:
                chip.fresh = False
                chip.known = False

    # ---- the end

    def end_session(self, kind, rng, run=None):
        """Ends the tool as `kind` says; judges its status, its last run and the files it leaves."""
        self.w.step(f"end the tool: {kind}" + (" (during the run)" if run else ""))
        process = self.process
        running = self.running
        if kind.startswith("kill -9"):
            delay = rng.uniform(0, 0.05) if kind == "kill -9 during Scan" else None
            if delay is not None and not running:
                # Scan writes each panel's port to the settings: the kill lands among those writes.
                process.send("Scan\n")
                time.sleep(delay)
            process.signal(signal.SIGKILL)
            process.wait(self.slow(10))
            self.tw.last_end = "kill -9"
            self.ended = True
            report = process.sanitizer_report()
            if report:
                self.fail(INV_SANITIZER, f"before the kill -9:\n{report}")
            return
        if kind == "Exit, then SIGTERM":
            process.send("Exit\n")
            process.out.wait_for(lambda lines: any("FU-Stop - cinMonitoring Thread closed" in l for l in lines),
                                 0, self.slow(10))
            process.signal(signal.SIGTERM)
        elif kind == "input closed, then SIGINT":
            process.close_input()
            time.sleep(0.1)
            process.signal(signal.SIGINT)
        elif kind.startswith("two SIGTERMs"):
            gap = rng.uniform(0, 0.3) if kind == "two SIGTERMs" else 0.05
            process.signal(signal.SIGTERM)
            time.sleep(gap)
            process.signal(signal.SIGTERM)
        else:
            process.signal(signal.SIGINT if kind == "SIGINT" else signal.SIGTERM)
        signalled = time.monotonic()
        for reader in self.readers.values():
            reader.read_from(0)
        # An idle tool has no list to wait for: it ends at once.
        bound = self.slow(self.tw.stop_bound if running else self.tw.idle_end_bound)
        status = process.wait(bound)
        if status is None:
            self.fail(INV_ENDS, f"the tool did not end within {bound:.0f} s of {kind}" +
                      ("" if running else " while idle") + (f" ({self.window_said})" if self.window_said else ""))
        self.ended = True
        self.tw.last_end = kind
        report = process.sanitizer_report()
        if report:
            self.fail(INV_SANITIZER, f"at the end ({kind}):\n{report}")
        allowed = (0, 3) if running else (0,)
        self.w.check(status in allowed, INV_STATUS,
                     lambda: f"{kind} ended the tool with status {describe_status(status)}" +
                             ("" if running else " while it was idle (0 is the status then)") +
                             "; standard error ends:\n" + "\n".join(process.err.lines()[-10:]))
        if run:
            bound, actions, started, marks, log_mark, natural = run
            self.running = False
            self.judge_run(bound, actions, started, signalled, marks, log_mark, False, by_signal=kind)

    def close(self):
        for reader in list(self.readers.values()) + list(self.stuck.values()):
            reader.close()
        self.readers = {}
        self.stuck = {}
        if self.process:
            self.process.kill()
            # What the tool said, beside the step log, for whoever reads a failure.
            base = os.path.join(self.w.folder, f"session-{self.tw.sessions}")
            for suffix, stream in ((".out", self.process.out), (".err", self.process.err)):
                with open(base + suffix, "w", encoding="utf-8") as kept:
                    kept.write("\n".join(stream.text_with_partial()))


def describe_profile(profile):
    return profile.describe() if profile is not None else "of the tool's own choice (fresh settings)"


def describe_chip(chip):
    if chip is None:
        return "a port that holds no device"
    return f"the {chip.device.describe()} chip on {chip.device.name()}"


