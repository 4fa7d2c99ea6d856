"""One start of the tool in the walk: its world, its steps, and the promises checked after each.

A session starts the tool on the walk's folders, opens the result ports as scripts would, takes
the steps the walk draws (Scan, runs with cables pulled and put back in them, stray words, a
Stop), and ends the tool as an operator or the system would (Exit and a signal, SIGINT,
SIGTERM, two of them, kill -9). What a step's answer says only judges the step: the next step
was drawn from the seed before it was taken.

This module drives the tool; tool_waiting waits on it and tool_judging judges what it did."""

import os
import re
import signal
import time

from chaoslib import tool_encodings, tool_families as families, tool_handsettings as handsettings, \
    tool_judging as judging, tool_state, tool_waiting as waiting, tool_world
from chaoslib.tool_process import ComReader, OstrelProcess
from chaoslib.tool_promises import INV_CLEAN, INV_ENDS, INV_PIPE, INV_PROFILE, INV_SANITIZER, INV_STATUS, NO_PIPE, \
    PROGRESS, REFUSALS, describe_chip
from chaoslib.tool_settings import bindings, parse
from chaoslib.walk import LIMITS, NO_HUB_PORTS, NO_WORLD_STATE, declared, describe_status


# Two stop signals apart, as the window's walk draws them (tool_window.two_signals).
TWO_SIGNALS = re.compile(r"^(SIGTERM|SIGINT), then (SIGTERM|SIGINT) (\d+) ms later$")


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
        # Devices whose panels a hub's move unassigned, until a Scan binds them again.
        self.lost = set()
        # Chip -> whether the world had seen its list under way when its hub left in this run.
        self.hub_left = {}
        self.away = set()  # the hubs the walk pulled out and has not plugged back
        self.saved_at_start = {}  # the settings' binding at the last Start, with panels a hub unassigned
        self.log_at_spawn = 0  # the event log's length when this copy was started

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
        # The event log runs on across starts in one run folder: this start's lines come after it.
        self.log_at_spawn = len(self.log_text())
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
        self.w.check(judging.refused_world(self) or judging.refused_lock(self) or judging.refused_settings(self) or
                     handsettings.refused_lock(self),
                     INV_STATUS,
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
        judging.check_after_start(self)
        self.open_readers()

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

    def binding(self, with_lost=False):
        """Panel number -> Chip (or None for a port the world holds no device on) of the panels
        bound now, from the settings the tool saved; None when they cannot tell (a Scan in a
        start whose settings folder cannot be written, or a file that does not parse). With
        `with_lost`, also the panels a hub's move unassigned since the last Scan."""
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
            if number < self.plan.panels and exists and (
                    with_lost or chip is None or chip.device.name() not in self.lost):
                found[number] = chip
        return found

    # ---- steps

    def scan(self):
        self.w.step("Scan" + (" (during a run: it must bind nothing)" if self.running else ""))
        before = None if self.running else self.world_state("before Scan")
        self.process.send("Scan\n")
        waiting.settle(self, "Scan")
        if before is not None:
            after = self.world_state("after Scan")
            if after is not None:
                judging.judge_scan(self, before, after)
        if not self.running:
            self.scanned = True
            self.lost.clear()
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

    def word(self, text):
        shown = text if len(text) < 60 else text[:40] + f"... ({len(text)} bytes)"
        self.w.step(f"word {shown!r}")
        self.process.send(text + "\n")
        waiting.settle(self, f"the word {shown!r}")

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

    def hub_off_bus(self, number):
        """The hub the walk pulled out that hub `number` is or hangs below, or None: the world's
        pipe takes no word for the ports below it."""
        hubs = {hub.number: hub for hub in self.world.hubs}
        while number is not None:
            if number in self.away:
                return number
            number = hubs[number].parent[0] if hubs[number].parent else None
        return None

    def hands(self, action, chip, during_run):
        name = chip.device.name()
        away = self.hub_off_bus(chip.device.hub)
        if away is not None:
            self.w.not_taken(f"usb-world: {action} {name}", f"hub {away}, which it is on, is off the bus")
            return False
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
        # What the world takes for the hub, from the walk's record of the hubs it pulled out.
        above = self.hub_off_bus(hub.parent[0])
        if above is not None:
            self.w.not_taken(what, f"hub {above}, which it hangs below, is off the bus")
            return []
        if (action == "plug") != (hub.number in self.away):
            self.w.not_taken(what, "the hub is on the bus: only a pulled hub is plugged" if action == "plug" else
                             "the hub is off the bus: it is plugged back first")
            return []
        below = self.world.hubs_below(hub)
        if during_run and self.state_at_start is not None and self.run_folder_usable():
            # Which of its chips the world has seen in a list so far: each of those owes its run one
            # NG and one count, whatever the hub does next.
            state = self.world_state(f"before the hub on {port} moves") or {}
            for chip in self.chips:
                name = chip.device.name()
                if chip.device.hub in below and chip.present and chip not in self.hub_left:
                    was, now = self.state_at_start.get(name), state.get(name)
                    self.hub_left[chip] = was is not None and now is not None and now.transfers > was.transfers
                    self.note(f"{name} below the hub: " + ("the world has seen it in a list: its run owes one "
                                                            "verdict and one count" if self.hub_left[chip] else
                                                            "its list has not begun: its run owes one NG"))
        mark = self.process.err.mark()
        if not self.move_world(what, f"{action} {port}"):
            return []
        if action == "unplug":
            self.away.add(hub.number)
        else:
            self.away.discard(hub.number)
        refused = [line for line in self.process.err.lines(mark)
                   if f"port {port}" in line or f"'{action} {port}" in line]
        if refused:
            # A world whose pipe takes no hub's port answers that no device is on that port.
            self.w.cannot(what, NO_HUB_PORTS, refused[0].replace("ostrel: usb-world: ", "the pipe says: "))
        chips = [c for c in self.chips if c.device.hub in below]
        now = time.monotonic()
        for chip in chips:
            self.lost.add(chip.device.name())
            self.recent.append((now, f"hub {action}", chip, chip.present))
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
        self.saved_at_start = self.binding(with_lost=True) or {}
        # The one answer a step follows: a Start that finds no panel bound (the bindings are those
        # the tool saved) is refused by the tool's letter ("No USB ports selected"), and then no
        # Stop can be taken and no run waited for; the steps drawn for the run are still taken.
        refused_why = judging.refusal_expected(self, before_binding)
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
        waiting.settle(self, "Start")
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
            judging.judge_refusal(self, refused_why, marks, out_mark, log_mark, dumps, started)
            self.take_events(events, started, during_run=False)
            if end:
                self.end_session(end, rng)
            return
        self.running = True
        self.hub_left = {}
        bound = before_binding
        window = self.slow(1.0)
        actions = [a for a in self.recent if a[0] > started - window]  # (time, action, chip, present before)
        self.recent = []
        judging.check_known_chips(self, bound, said, actions)
        # Panels whose port certainly holds a chip at Start: their verdict counts.
        self.present_at_start = {n: chip is not None and chip.present and chip.known
                                 for n, chip in (bound or {}).items()}
        self.started_at = started
        moved, stopped_at, unanswered = self.take_events(events, started, during_run=True)
        actions += moved
        if stopped_at is not None:
            natural = False
        if stopped_at is None and end is None:
            if natural:
                self.w.step("wait for the run's lists to end")
                owed = {n for n, chip in (bound or {}).items() if judging.must_end(self, chip, actions)}
                waiting.wait_for_ends(self, bound, owed, started, marks, out_mark)
            else:
                wait = started + stop_after - time.monotonic()
                self.w.step(f"wait {stop_after:.2f} s from Start, then Start again (Stop)")
                if wait > 0:
                    time.sleep(wait)
            self.process.send("Start\n")
            stopped_at = time.monotonic()
            waiting.settle(self, "the stopping Start")
        if end:
            self.end_session(end, rng, run=(bound, actions, started, marks, log_mark, natural))
            return
        self.running = False
        if unanswered:
            families.start_taken(self, log_mark)
            self.after_run(bound)
            return
        judging.judge_run(self, bound, actions, started, stopped_at, marks, log_mark, natural)

    def take_events(self, events, started, during_run):
        """The run's events at their moments from Start: (cables moved, when a Start stopped the
        run, the Starts sent while it was stopping that gave no reason). A Start that was refused
        has nothing to stop: its events' own Start is not taken, nor the family's Stop."""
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
                waiting.settle(self, "the stopping Start")
                return [m for m in moved if m], stopped_at, 0
            elif kind == "stopping":
                if not during_run:
                    self.w.not_taken("Start (Stop), then " + ", ".join(target), "the run was refused: nothing stops")
                    continue
                stopped_at, unanswered = families.stop_held(self, target)
                moved.append(self.recent.pop())
                return [m for m in moved if m], stopped_at, unanswered
            elif kind == "Scan":
                self.scan()
            else:
                self.word(kind)
        return [m for m in moved if m], None, 0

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
        elif TWO_SIGNALS.match(kind):
            first, second, gap = TWO_SIGNALS.match(kind).groups()
            process.signal(getattr(signal, first))
            time.sleep(int(gap) / 1000)
            process.signal(getattr(signal, second))
        else:
            process.signal(signal.SIGINT if kind == "SIGINT" else signal.SIGTERM)
        signalled = time.monotonic()
        for reader in self.readers.values():
            reader.read_from(0)
        log_mark = run[4] if run else len(self.log_text())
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
        if self.run_folder_usable():
            judging.judge_counts_once(self, log_mark, kind, run is not None)
        if run:
            bound, actions, started, marks, log_mark, natural = run
            self.running = False
            judging.judge_run(self, bound, actions, started, signalled, marks, log_mark, False, by_signal=kind)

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
