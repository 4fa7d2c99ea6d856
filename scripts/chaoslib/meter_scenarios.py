"""The scenarios of the meter's chaos walk and the checks that read the screen: a menu screen
opened after a start (a log started and ended), an exposure or dose disturbed, factors saved and
read back, the probe that keys still move the screen, and a look at the screen.

A mixin of chaoslib.meter's MeterModel.
"""

import signal
import time

from chaoslib.meter_kinds import LASTING_FAULTS, MENU
from chaoslib.meter_screen import Screen, exposure_figures, log_box
from chaoslib.meter_starts import describe_way


# How long the exposure and dosage screens may take to show what a key or the host did.
EXPOSURE_SECONDS = 4


class MenuScenario:
    """A menu screen opened right after a start, with its keys drawn."""

    def __init__(self, rng):
        self.choice = rng.choices(["zero", "calibration", "files", "service", "sensor", "function", "display",
                                   "instrument"], [8, 14, 8, 4, 4, 6, 3, 3])[0]
        self.downs = rng.randrange(3)
        self.save = rng.random() < 0.5
        self.linger = rng.uniform(0.5, 4.0)
        self.refuse = False

    def draw_refusal(self, rng):
        """Whether a Save is refused first (the head switched off): drawn after every other draw
        of the start's plan, so that the draws before it stay those of the walks before it."""
        self.refuse = rng.random() < 0.5


class MeterScenarios:
    def draw_menu_scenario(self):
        return MenuScenario(self.rng)

    def menu_scenario(self, plan):
        """Right after a start the main menu's highlight is on its first item: the walk opens one
        of its screens (the zeroing started, a calibration procedure opened, ...) and goes on with
        chaos around it."""
        choice = plan.choice
        self.w.step(f"menu scenario: {choice} (the main menu's highlight is on its first item after a start)")
        self.command(self.ports.get("rs232"), "$MM 1")
        time.sleep(1.0 * self.slow)
        lines = ["SoftKey4", "wait 600"] + ["Down"] * MENU[choice] + ["Enter", "wait 800"]
        if choice == "zero":
            lines += ["SoftKey1"]  # Start
        elif choice == "calibration":
            # A procedure opened, its factor edited (Edit, Up, Enter) and now and then saved.
            lines += ["Down"] * plan.downs + ["Enter", "wait 800", "SoftKey2", "Up", "Enter"]
            if plan.save and not plan.refuse:
                lines += ["wait 300", "SoftKey4"]
        elif choice == "files":
            lines += ["Enter"]
        self.keys(lines, f"menu scenario: {', '.join(lines)}")
        self.wait_keys_done()
        if choice == "calibration" and plan.save and plan.refuse:
            self.refused_save()
        time.sleep(plan.linger)
        self.w.note(f"screen: {self.snapshot('after the menu scenario').summary()[:300]}")

    def snapshot(self, why):
        picture = self.meter.snapshot(10 * self.slow) if self.meter else None
        if picture is None:
            self.check_after_step()
            self.w.fail("the screen is saved on SIGUSR2", f"no picture of the screen ({why})")
        return Screen(picture, self.reader.read(self.meter.screen_png))

    def settled_screen(self, why, seconds=4.0):
        """The screen once two pictures in a row agree (or the last one after `seconds`)."""
        deadline = time.monotonic() + seconds * self.slow
        last = self.snapshot(why)
        while time.monotonic() < deadline:
            time.sleep(0.25)
            screen = self.snapshot(why)
            if screen.picture == last.picture:
                return screen
            last = screen
        return last

    def step_look(self):
        """A look at the screen: a "Log finished" box shown is checked against its file, a running
        exposure or dose must add."""
        if self.down("look at the screen"):
            return
        self.w.step("look at the screen")
        screen = self.snapshot("a look")
        self.w.note(f"screen: {screen.summary()[:300]}")
        self.check_box(screen)
        figures = exposure_figures(screen)
        if figures and figures.running and self.state.head == "photodiode":
            self.check_exposure_adds("seen running")

    def step_probe(self):
        """Keys still move the screen: the instrument settings, then Enter and Down; at least one
        of them changes it (Enter opens a row's editor or closes a box; Down moves the highlight,
        or the editor's value)."""
        what = "probe: do keys still move the screen? ($KF 0, $KF 2, $MM 1, Enter, Down)"
        if self.down(what):
            return
        port = self.ports.get("rs232")
        self.w.step(what)
        self.wait_keys_done()
        for text in ("$KF 0", "$KF 2", "$MM 1"):
            self.command(port, text)
        time.sleep(1.0 * self.slow)
        before = self.settled_screen("the instrument settings")
        self.check_box(before)
        moved = False
        for key in ("Enter", "Down"):
            self.keys([key], f"probe: {key}")
            after = self.changed_screen(before, 3.0)
            moved = moved or after is not None
            before = after or before
        self.w.check(moved, "keys still move the screen",
                     f"neither Enter nor Down changed the screen: {before.summary()}")

    def screen_within(self, why, shows, seconds=4.0):
        """The first screen that `shows` within `seconds` (times the build's slowness), else the
        last one seen."""
        deadline = time.monotonic() + seconds * self.slow
        while True:
            screen = self.snapshot(why)
            if shows(screen) or time.monotonic() >= deadline:
                return screen
            time.sleep(0.25)

    def changed_screen(self, before, seconds):
        deadline = time.monotonic() + seconds * self.slow
        while time.monotonic() < deadline:
            time.sleep(0.2)
            screen = self.snapshot("after a key")
            if screen.picture != before.picture:
                return screen
        return None

    def head_streams(self):
        """Whether the walk's record says the head streams as a healthy head does."""
        why = None
        if any(fault in LASTING_FAULTS for fault in self.state.faults):
            why = f"the head has the lasting fault {self.state.faults[0]}"
        elif self.state.start.pc_control:
            why = "the host holds the meter under remote control ($KF 3)"
        elif self.state.start.head_off:
            why = "the host switched the head off ($MZ 280)"
        elif self.state.start.disturbed:
            why = "the host sent the head or the board commands that may stop its stream"
        elif self.state.series is not None and self.state.series.entries and not self.state.series.numbers():
            why = "the head sends only status words, which add nothing"
        return why

    def check_exposure_adds(self, context):
        """A running exposure or dose that offers Stop, with the head streaming, adds within a few
        seconds."""
        why_not = self.head_streams()
        if why_not:
            self.w.note(f"exposure check ({context}) does not apply: {why_not}")
            return
        first = exposure_figures(self.snapshot(context))
        if not first or not first.running:
            self.w.note(f"exposure check ({context}) does not apply: no running exposure or dose on the screen"
                        + (f" ({first})" if first else ""))
            return
        started = time.monotonic()
        while time.monotonic() - started < 8 * self.slow:
            time.sleep(1.0)
            now = exposure_figures(self.snapshot(context))
            if not now or not now.running:
                self.w.note(f"exposure check ({context}): the run ended or the screen left ({now})")
                return
            if now.figures() != first.figures():
                self.w.note(f"exposure adds ({context}): {first} -> {now}")
                self.check_exposure_sum(first, now, context)
                return
        self.w.fail("a running exposure or dose that offers Stop, with the head streaming, adds within a few seconds",
                    f"{context}: {first}, unchanged for {time.monotonic() - started:.0f} s")

    def check_exposure_sum(self, earlier, later, context):
        """What a run's sum must be from what the head sends: nothing before its first pulse (the
        head's status words add nothing and count no pulse); and where every number the head sends
        is one value (a constant, or one broken by status words), that value times the head's
        factors for each pulse, the sum growing with the pulse count. The per-pulse value comes from
        the later look; a look's sum and count may lie a pulse apart (a look can come as the screen
        is redrawn) and the sum is rounded to four digits."""
        looks = [(look, look.sum_value(), int(look.pulses)) for look in (earlier, later)
                 if look.sum_value() is not None and look.pulses.isdigit()]
        for look, total, pulses in looks:
            self.w.check(pulses > 0 or total == 0, "an exposure's or dose's sum is nothing before its first pulse",
                         f"{context}: the screen shows {look} ({earlier} -> {later})")
        numbers = set(self.state.series.numbers()) if self.state.series is not None else set()
        if len(numbers) != 1 or len(looks) < 2 or looks[1][2] < 20 or looks[1][1] == 0:
            return
        per_pulse = looks[1][1] / looks[1][2]
        value = next(iter(numbers))
        for look, total, pulses in looks:
            slack = abs(per_pulse) * (1 + pulses / looks[1][2]) + abs(total) * 1e-3
            self.w.check(abs(total - pulses * per_pulse) <= slack,
                         "an exposure's or dose's sum is its pulses times the one value the head sends",
                         f"{context}: {earlier} -> {later}; the head sends {value} per pulse (times its "
                         f"factors), so {pulses} pulses sum to {pulses * per_pulse:.4g} J, the screen says "
                         f"{total:.4g} J")

    def exposure_screen(self, why, state=None):
        """The exposure or dosage screen's figures once it shows (in `state`, "running" or
        "stopped", when given), within a bound; None when another screen stays."""
        deadline = time.monotonic() + EXPOSURE_SECONDS * self.slow
        while True:
            screen = self.snapshot(why)
            figures = exposure_figures(screen)
            if figures and (figures.running or figures.stopped) and (state is None or getattr(figures, state)):
                return figures
            if time.monotonic() >= deadline:
                self.w.note(f"{why}: after {EXPOSURE_SECONDS * self.slow:.0f} s the screen shows "
                            + (repr(figures) if figures else screen.summary()[:300]))
                return figures
            time.sleep(0.25)

    def step_exposure(self):
        """An exposure or dose (photodiode head) started, disturbed and stopped, with its promises
        checked at each turn."""
        mode = self.rng.choice(["4", "4", "10"])
        save = self.rng.random() < 0.7
        disturbance = self.rng.choices(["mz282", "mz282-new-host", "replug", "re1", "mz280-281", "stream", "none"],
                                       [2, 3, 1, 1, 1, 1, 1])[0]
        stop = self.rng.random() < 0.6
        name = self.draw_port()
        if self.down("exposure") or self.no_port("exposure", name):
            return
        if self.state.head != "photodiode":
            self.w.not_taken("exposure", "only the photodiode head has the exposure modes")
            return
        port = self.ports[name]
        self.wait_keys_done()
        reply = self.command(port, f"$MM {mode}")
        if save:
            self.command(port, "$HC S")  # the head keeps its mode over a power cycle
        self.wait_keys_done()
        # A loaded machine or a sanitized build draws the screen later: the keys are pressed once
        # it shows what they do.
        before = self.exposure_screen("the exposure screen")
        if not before or not (before.running or before.stopped):
            why = self.other_screen_possible(reply)
            self.w.check(why, "the host's $MM 4 and $MM 10 show the exposure and dosage screens",
                         f"$MM {mode} answered {reply!r}, and nothing the walk did since the start can hold "
                         f"another screen over it; the screen shows {before!r}")
            self.w.note(f"the host's mode left the meter on another screen ({why}): no exposure to start")
            return
        if before.stopped:
            self.keys(["SoftKey1"], "exposure: Start (SoftKey1)")
            after = self.exposure_screen("after Start", "running")
            # A run its limit ended at once shows stopped, with figures of its own.
            ran = after is not None and (after.running or (after.stopped and after.figures() != before.figures()))
            self.w.check(ran, "a started exposure or dose shows running (Stop offered)",
                         f"Start pressed on {before}; then the screen shows {after!r}")
            time.sleep(2.0)
            self.check_exposure_adds("2 s after Start")
        self.disturb(disturbance, port)
        time.sleep(3.0 * self.slow)
        self.check_exposure_adds(f"after {disturbance}")
        if stop:
            self.wait_keys_done()
            running = self.exposure_screen("before Stop", "running")
            if not running or not running.running:
                self.w.note(f"no running exposure or dose to stop: {running!r}")
                return
            self.keys(["SoftKey1"], "exposure: Stop (SoftKey1)")
            stopped = self.exposure_screen("after Stop", "stopped")
            self.w.check(stopped is not None and stopped.stopped, "a stopped exposure or dose shows stopped (Start offered)",
                         f"Stop pressed on {running}; then the screen shows {stopped!r}")
            self.check_stopped_keeps()

    def other_screen_possible(self, reply):
        """Why, by the walk's record, the meter may show another screen than the one the host's
        mode chose (a box, a calibration, the zeroing, an editor...), or None."""
        if reply != "*":
            return f"the mode was answered {reply!r}"
        if self.state.start.keys:
            return "keys were pressed since the start"
        if self.state.start.pc_control:
            return "the host holds the meter under remote control ($KF 3)"
        if self.state.faults:
            return f"the head has the fault {self.state.faults[0]}"
        if self.folder.damaged:
            return "the start may show a box naming a damaged file"
        return None

    def disturb(self, disturbance, port):
        if disturbance == "mz282":
            self.command(port, "$MZ 282")
        elif disturbance == "mz282-new-host":
            # A host that plugs in for the one command, as scripts/veltrix-host does.
            self.w.step("usb: cable unplugged; a host plugs in for $MZ 282")
            self.replug_usb()
            self.command(self.ports["usb"], "$MZ 282")
        elif disturbance == "replug":
            self.w.step("usb: cable unplugged and plugged in again")
            self.replug_usb()
        elif disturbance == "re1":
            self.command(port, "$RE 1")
        elif disturbance == "mz280-281":
            self.command(port, "$MZ 280")
            time.sleep(1.0)
            self.command(port, "$MZ 281")
        elif disturbance == "stream":
            self.command(port, "$CS 2")
            time.sleep(1.0)
            self.command(port, "$CS 1")
        else:
            self.w.step("exposure: left alone")

    def check_stopped_keeps(self):
        """A stopped exposure or dose keeps its figures through a head power cycle."""
        before = exposure_figures(self.snapshot("a stopped run"))
        if not before or not before.stopped:
            self.w.note(f"stopped-run check does not apply: {before}")
            return
        self.command(self.ports.get("rs232"), "$MZ 282")
        time.sleep(4.0 * self.slow)
        after = exposure_figures(self.snapshot("a stopped run after $MZ 282"))
        if after and after.stopped:
            self.check_exposure_sum(before, after, "a stopped run, before and after $MZ 282")
            self.w.check(after.figures() == before.figures(),
                         "a stopped exposure or dose keeps its figures through a head power cycle",
                         f"before $MZ 282: {before}; after: {after}")
            return
        self.w.fail("a stopped exposure or dose keeps its figures through a head power cycle",
                    f"before $MZ 282: {before}; after it the screen shows no stopped run: "
                    + (repr(after) if after else self.snapshot("a stopped run").summary()))

    def step_factors(self):
        """The host writes calibration factors (CQ) or the response factor (RQ) and saves them in
        the head (HC C, HC R); after a restart of the head or of the meter they read back."""
        calibration = self.rng.random() < 0.6
        overall, laser, response = self.rng.randrange(2, 20001), self.rng.randrange(2, 20001), self.rng.randrange(1, 20001)
        how = self.rng.choice(["head", "meter-term", "meter-kill"])
        name = self.draw_port()
        if self.down("factors") or self.no_port("factors", name):
            return
        if self.state.head == "none":
            self.w.not_taken("factors", "there is no sensor to hold factors (--head none)")
            return
        port = self.ports[name]
        self.wait_keys_done()
        self.command(port, "$MM 1")  # leaves any calibration screen, which would put its factor back
        if calibration:
            writes = [f"$CQ 1 {overall}", f"$CQ 2 {laser}", "$HC C"]
            saved = ("$CQ 0", f"{overall / 10000:.4f} {laser / 10000:.4f}", 2)
        else:
            writes = [f"$RQ {response}", "$HC R"]
            saved = ("$RQ 0", f"{response / 10000:.4f}", 1)
        replies = [self.command(port, text, 6.0) for text in writes]
        if not all(reply and reply.startswith("*") for reply in replies):
            self.w.note("the head did not take the factors: nothing to read back")
            return
        self.state.saved_factors[self.state.head] = saved
        if how == "head":
            self.command(port, "$MZ 282")
            time.sleep(4.0 * self.slow)
            self.check_factors("after $MZ 282")
            return
        # The same meter, head and run folder again, and nothing else in between.
        way = signal.SIGTERM if how == "meter-term" else signal.SIGKILL
        self.w.step(f"factors: restart with {describe_way(way)}")
        if ("head-settings", "folder") in self.folder.damaged:
            # The head keeps its saves in that file: with a folder in its place a save outlives
            # the head's power cycles but not the meter, as the start said.
            self.state.saved_factors.pop(self.state.head, None)
            self.w.check("head-settings cannot be read (Is a directory): the head starts with the settings it was "
                         "delivered with, and no change is kept until the folder is gone" in self.meter.output(),
                         "a damaged file is named at the next start, with what was wrong and what the meter does "
                         "instead",
                         "a folder holds head-settings's place, and the start did not say that no save is kept")
            self.w.note("the factors are not read back after the restart: a folder holds head-settings's place")
        self.stop_with(way)
        self.start_as_it_was()
        if self.up():
            time.sleep(3.0 * self.slow)
            self.check_factors("after the restart")

    def check_factors(self, context):
        saved = self.state.saved_factors.pop(self.state.head, None)
        if not saved or not self.up() or self.state.faults:
            return
        query, expected, count = saved
        reply = self.command(self.ports.get("rs232"), query, 6.0)
        if not reply or not reply.startswith("* "):
            self.w.note(f"factor check ({context}) does not apply: {query} answered {reply!r}")
            return
        self.w.check(" ".join(reply[2:].split()[:count]) == expected, "a factor the host saved reads back after a restart",
                     f"saved {expected}; {context} the head answers {query} with {reply}")

    def check_box(self, screen):
        """A "Log finished" box, its file's rows and its statistics block agree."""
        box = log_box(screen)
        if not box or not box.path or box.total is None:
            return
        key = (box.path, box.total, self.state.starts)
        if key in self.state.checked_boxes:
            return
        self.state.checked_boxes.add(key)
        self.box_and_file(box)
