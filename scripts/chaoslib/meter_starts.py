"""Starts and stops of the meter in its chaos walk: what a start is drawn with (the head, its
values, the machine's time zone, the settings in the EEPROM image, damages to the run folder and
its lock file, the scenario after it), the ways the walk ends the meter, and how each end and
each start is judged against what the README names.

A mixin of chaoslib.meter's MeterModel: it works on the model's state (self.meter, self.folder,
self.w, ...).
"""

import os
import re
import signal
import time

from chaoslib.meter_clock import DATE_REPLY, TIME_REPLY, commands_for, draw_setting, draw_zone, parse_reading
from chaoslib.meter_disk import LOCK_FILE, LOG_FOLDER, PORT_NAMES, STATE_FILES, PrivilegeRefused
from chaoslib.meter_eeprom import NO_VALUE, SCREENS, write_cells
from chaoslib.meter_figures import HEADS as HEAD_PROFILES
from chaoslib.meter_kinds import COUNTED_FAULTS, HEAD_WEIGHTS, HEADS, LASTING_FAULTS, SERIALS
from chaoslib.meter_program import MeterStart
from chaoslib.meter_values import draw_series

# Exit statuses the README names.
STOPPED, CANNOT_START, BAD_OPTIONS, SWITCHED_OFF, RESET, FAILED, SECOND_INTERRUPT = 0, 1, 2, 3, 4, 5, 130

# The outputs of this many starts are kept in the walk's folder.
KEPT_OUTPUTS = 6

# A start comes up, or ends naming why, within this many seconds (times the build's slowness).
START_SECONDS = 5

# The lock file's kinds the walk puts in its place between starts: a link to a file beside the run
# folder, a link to nothing there, one to nothing outside the walk's folders, a read-only file,
# an immutable one, a folder.
LOCK_KINDS = ["link", "dangling", "outside", "read-only", "immutable", "folder"]
LOCK_SHARE = 0.15

# Damages of the other files, drawn with their targets' weights.
DAMAGE_TARGETS = list(STATE_FILES) + list(PORT_NAMES) + [LOG_FOLDER, "a log"]
DAMAGE_WEIGHTS = [12, 8, 14, 6, 2, 2, 1, 3, 5]
STATE_DAMAGES = ["cut", "grow", "garble", "empty", "folder", "link", "dangling", "remove"]

# Stable reasons for steps not taken.
NO_LOG_FOLDER = "there is no log folder on the card to damage a log in"
IMAGE_NOT_WRITABLE = "the EEPROM image is no regular file of 2048 bytes the walk can write"


class Damage:
    """A damage drawn whole: its target, its kind and every value it may use."""

    def __init__(self, rng):
        self.target = rng.choices(DAMAGE_TARGETS, DAMAGE_WEIGHTS)[0]
        self.kind = rng.choice(STATE_DAMAGES)
        self.folder_kind = rng.choice(["file", "link"])
        self.log_kind = rng.choice(["cut", "garble", "grow", "empty", "folder"])
        self.pick = rng.random()  # which log (as a share of those there are)
        self.fraction = rng.random()  # where a file is cut
        self.noise = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200)))
        self.changes = [(rng.random(), rng.randrange(256)) for _ in range(rng.randrange(1, 8))]
        self.name = self.how = None

    def __repr__(self):
        return f"{self.name}: {self.how}"


class StartPlan:
    """What the walk drew for one start, before it stops the meter."""


class MeterStarts:
    # --- drawing

    def draw_start_plan(self, first=False):
        rng = self.rng
        plan = StartPlan()
        plan.new_head = first or rng.random() < 0.35
        plan.head = rng.choices(HEADS, HEAD_WEIGHTS)[0]
        faulty, lasting_share = rng.random(), rng.random()
        lasting, counted, count = rng.choice(LASTING_FAULTS), rng.choice(COUNTED_FAULTS), rng.randrange(1, 6)
        plan.faults = [] if faulty >= 0.3 else [lasting if lasting_share < 0.3 else f"{counted}:{count}"]
        disks, plan.disks = rng.random(), rng.choice([0, 1, 1, 2])
        if disks >= 0.15:
            plan.disks = None
        plan.card = rng.random() < 0.3 and not first
        plan.card_kilobytes = rng.choice([48, 64, 128, 256])
        count = rng.choices([0, 1, 2], [45, 40, 15])[0]
        damages = [Damage(rng) for _ in range(2)]
        plan.damages = [] if first else damages[:count]
        lock, kind = rng.random(), rng.choice(LOCK_KINDS)
        plan.lock = kind if lock < LOCK_SHARE else None
        head = plan.head if plan.new_head else self.head
        plan.series = draw_series(rng, HEAD_PROFILES[head])
        plan.zone = draw_zone(rng)
        written, settings = rng.random(), self.draw_settings()
        plan.settings = settings if written < 0.75 else None
        plan.read_back = [rng.random() for _ in range(3)]
        plan.after = self.draw_after()
        return plan

    def draw_settings(self):
        """Settings the walk puts in the EEPROM image: a measurement screen, whether it shows the
        head's settings beside the reading, no function in force, and the log's settings (by hand,
        after a few seconds or at a count; every reading stored, one of a few, or one per interval
        of 0 to 2 seconds, as a sample or an average)."""
        rng = self.rng
        screen = rng.choice(list(SCREENS))
        show = rng.randrange(2)
        stop = rng.choices([0, 1, 2], [3, 4, 3])[0]
        every = rng.choice([1, 1, 1, 3, 10])
        average = rng.choice([1, 1, 2])
        interval = rng.choice([0, 0, 1, 2])
        duration = rng.randrange(2, 9)
        count = rng.randrange(5, 60)
        if stop == 2:
            # The log stops after count x every readings: a few seconds of the head's 20 a second.
            count = max(2, min(count, 150 // every))
        sampling = (1 if interval == 0 else 3) if stop == 1 else (1 if every == 1 else 2)
        return {"measurement screen": SCREENS[screen], "show settings": show, "offset": NO_VALUE,
                "scale factor": NO_VALUE, "reference": NO_VALUE, "density shape": 0,
                "pass/fail lower": 0.0, "pass/fail upper": 0.0, "log stop mode": stop, "log sampling": sampling,
                "log group mode": average, "log group size": every, "log point count": count,
                "log duration": duration, "log interval": interval}

    # --- a start

    def first_start(self, plan):
        """The walk's first start: the run folder is new, and only the lock file and the settings
        are put there before it."""
        self.apply_plan(plan)
        self.start_and_judge()
        self.after_start(plan)

    def start(self):
        """Starts the meter as the walk's record says (head, faults, disks, values, time zone);
        returns whether it is up."""
        self.starts += 1
        options = self.start_options()
        fresh = self.folder.damaged and not self.folder.damage_judged
        self.w.step(f"start #{self.starts}: {' '.join(options)}; {self.zone!r}"
                    + (f"; damaged: {', '.join(f'{n} ({h})' for n, h in self.folder.damaged)}" if fresh else ""))
        self.meter = MeterStart(self.w.binary, self.folder.path, os.path.join(self.w.folder, "screen.png"), options,
                                self.output_prefix(), self.zone.text() if self.zone else None)
        self.session = {"started": time.monotonic(), "events": []}
        self.expected_end = None
        self.samples = []
        self.pulled_since_start = False
        self.keys_done_at = 0.0
        bound = START_SECONDS * self.slow
        ready = self.meter.wait_ready(bound)
        if ready and self.starts == 1:
            took = self.meter.ready_at - self.meter.started_at
            self.slow = max(self.slow, min(6.0, took / 0.6))
            self.w.note(f"started in {took:.2f} s: bounds scaled by {self.slow:.1f}")
        if not ready:
            return self.judge_failed_start(bound)
        self.check_damage_named()
        self.check_lock()
        self.open_ports()
        return True

    def start_and_judge(self):
        """A start; when it refused the run folder as the README says it may (damages, the lock
        file), the walk puts the run folder back and starts again: the meter is up after it."""
        if self.start():
            return
        self.w.step("between starts: the run folder put back as it was, for a start that comes up")
        self.undo_damages()
        if not self.start():
            self.w.fail("a start on a run folder the walk put back comes up",
                        f"start #{self.starts} did not come up\n" + tail(self.meter.all_output()))

    def output_prefix(self):
        """Where this start's output goes; the outputs of all but the last few starts are dropped,
        as a long walk would fill the disk with them."""
        for suffix in (".out", ".err"):
            try:
                os.remove(os.path.join(self.w.folder, f"start-{self.starts - KEPT_OUTPUTS}{suffix}"))
            except OSError:
                pass
        return os.path.join(self.w.folder, f"start-{self.starts}")

    def start_options(self):
        options = ["--head", self.head] + [f"--head-fault={fault}" for fault in self.faults]
        if self.disks != 1:
            options += ["--disks", str(self.disks)]
        if self.series and self.series.option:
            options += ["--head-values", self.series.option]
        return options

    def judge_failed_start(self, bound):
        """A start that did not come up: it must have ended, within the bound, refusing the run
        folder for what the walk did to it, with the line the README names. Returns False (the
        meter is down)."""
        status = self.meter.wait(bound)
        self.meter.judged = True
        output = self.meter.all_output()
        if status is None:
            self.meter.kill()
            self.w.fail("a start comes up, or ends naming why, within a bounded time",
                        f"start #{self.starts} is neither up nor ended after {2 * bound:.0f} s"
                        + (f"; the walk had damaged {', '.join(f'{n} ({h})' for n, h in self.folder.damaged)}"
                           if self.folder.damaged else "") + "\n" + tail(output))
        self.check_faults_on_output()
        self.check_lock()
        folder_line = f"veltrix: cannot use run folder {self.folder.path}: "
        damaged = [name for name, _ in self.folder.damaged]
        if status == CANNOT_START and damaged and folder_line in self.meter.output() + self.meter.errors():
            self.w.note(f"the start refused the run folder, naming it (status 1)")
            return False
        ports = [name for name in damaged if name in PORT_NAMES]
        if status == BAD_OPTIONS and ports and any(os.path.join(self.folder.path, name) in output for name in ports):
            self.w.note(f"the start refused the port names taken by files, naming {', '.join(ports)} (status 2)")
            return False
        self.w.fail("a start on the same run folder comes up, or refuses with a status and a line the README names",
                    f"start #{self.starts} ended with status {describe_status(status)}"
                    + (f"; the walk had damaged {', '.join(f'{n} ({h})' for n, h in self.folder.damaged)}"
                       if self.folder.damaged else "") + "\n" + tail(output))

    # --- damage and the lock file

    def check_damage_named(self):
        """A state file the walk damaged so that it no longer gives the program what it wrote
        there is named on the start's output by a line that says what was wrong and what the
        meter does instead; a file the walk did not damage is never called damaged."""
        judged, self.folder.damage_judged = self.folder.damage_judged, True
        lines = self.meter.output().splitlines()
        damaged = {name: how for name, how in self.folder.damaged}
        for name in STATE_FILES:
            path = self.folder.file(name)
            said = [line for line in lines if damage_line(path).match(line)]
            if name not in damaged:
                self.w.check(not said, "a file the walk left alone is never named as damaged",
                             f"{name} is as the meter wrote it, and start #{self.starts} said: {said[0] if said else ''}")
                continue
            if judged:
                continue
            how = damaged[name]
            if reads_back(name, self.folder.before.get(name), path):
                continue
            self.w.check(bool(said), "a damaged file is named at the next start, with what was wrong and what "
                                     "the meter does instead",
                         f"{name} was {damage_words(how)} before start #{self.starts}, and no line of its standard "
                         f"output says so (the README's 'Running it' names the lines)\n" + tail(self.meter.output()))
            size = self.eeprom_size_named()
            if name == "eeprom.bin" and size is not None:
                self.w.check(any(f"({size} bytes instead of 2048)" in line for line in said),
                             "a damaged file is named at the next start, with what was wrong and what the meter "
                             "does instead",
                             f"eeprom.bin holds {size} bytes, and the start said: {said[0]}")

    def eeprom_size_named(self):
        path = self.folder.file("eeprom.bin")
        if os.path.islink(path) or not os.path.isfile(path):
            return None
        size = os.path.getsize(path)
        return size if size != 2048 else None

    def check_lock(self):
        """A lock file the walk replaced never leads the meter outside the run folder: a link's
        file is left as it was, and a link to nothing is never followed to make its file."""
        kind = self.folder.lock_kind
        if kind in ("dangling", "outside"):
            target = self.folder.nowhere(LOCK_FILE)
            self.w.check(not os.path.lexists(target), "the meter never makes a lock file's link target",
                         f"veltrix.lock was a link to nothing ({target}); after start #{self.starts} that file is there")
        if kind == "link":
            self.w.check(self.folder.lock_decoy_intact(), "the meter never writes through a lock file's link",
                         f"veltrix.lock was a link to {self.folder.lock_decoy}; after start #{self.starts} that "
                         "file is no longer as the walk wrote it")

    def apply_damage(self, damage):
        """Resolves a drawn damage against the run folder as it is now, and applies it."""
        logs = os.path.join("Removable Disk", LOG_FOLDER)
        if damage.target == LOG_FOLDER:
            damage.name = logs
            damage.how = damage.folder_kind if os.path.isdir(self.folder.file(logs)) else "folder"
        elif damage.target == "a log":
            if not os.path.isdir(self.folder.file(logs)):
                self.w.not_taken("between starts: damage a log", NO_LOG_FOLDER)
                return
            names = sorted(os.listdir(self.folder.file(logs)))
            if names and damage.log_kind != "folder":
                damage.name, damage.how = os.path.join(logs, names[int(damage.pick * len(names))]), damage.log_kind
            else:
                # A folder where the next log would go.
                serial = SERIALS.get(self.head, "123456")
                damage.name, damage.how = os.path.join(logs, f"{serial}_{len(names) + 1:02d}.txt"), "folder"
        elif damage.target in PORT_NAMES:
            damage.name, damage.how = damage.target, "file"
        else:
            damage.name, damage.how = damage.target, damage.kind
        self.w.step(f"between starts: damage {self.folder.damage(damage)}")
        if damage.name == "eeprom.bin":
            self.eeprom.damaged(self.folder.image_content())
            self.settings = None
        if damage.name == "rtc-offset":
            self.clock.forget("the walk damaged rtc-offset")

    def apply_lock(self, kind):
        damage = Damage.__new__(Damage)
        damage.name, damage.how = LOCK_FILE, kind
        what = f"between starts: the lock file replaced ({kind})"
        try:
            self.folder.damage(damage)
        except PrivilegeRefused as refusal:
            self.w.privilege_refused(what, str(refusal))
            return
        self.w.step(what)

    def undo_damages(self):
        names = self.folder.undo_damage()
        self.eeprom.between_starts("eeprom.bin" in names)
        return names

    # --- stops

    def stop_with(self, how):
        """Ends the meter as the walk chose and checks how it ended."""
        if not self.meter or not self.meter.running():
            return
        if self.samples:
            (a0, r0, f0), (a1, r1, f1) = self.samples[0], self.samples[-1]
            self.w.note(f"resources: {r0} kB, {f0} descriptors at {a0:.0f} s; {r1} kB, {f1} at {a1:.0f} s")
        self.end_of_samples()
        waited = 30 * self.slow
        if how == signal.SIGKILL:
            self.expected_end = ({-signal.SIGKILL}, "kill -9")
            self.meter.signal(signal.SIGKILL)
        elif how == "double-int":
            self.expected_end = ({STOPPED, SECOND_INTERRUPT}, "two SIGINTs")
            self.meter.signal(signal.SIGINT)
            time.sleep(0.05)
            self.meter.signal(signal.SIGINT)
        else:
            statuses = {STOPPED}
            if not self.meter.is_ready():
                # Before its first instruction the system's default action ends it.
                statuses.add(-how)
            self.expected_end = (statuses, f"signal {how}")
            self.meter.signal(how)
        status = self.meter.wait(waited)
        if status is None:
            self.w.fail("SIGTERM, SIGINT and SIGHUP stop the program in order",
                        f"still running {waited:.0f} s after {self.expected_end[1]}\n" + tail(self.meter.errors()))
        self.judge_end(status)
        self.close_ports()

    def judge_end(self, status):
        self.meter.judged = True
        self.check_faults_on_output()
        if self.expected_end is None:
            self.w.fail("the process lives unless the walk ended it",
                        f"it ended with status {describe_status(status)}\n" + tail(self.meter.errors()))
        statuses, why = self.expected_end
        if status not in statuses:
            self.w.fail("it ends only with a status the README names for how it was ended",
                        f"after {why} it ended with status {describe_status(status)}, not "
                        f"{' or '.join(describe_status(s) for s in sorted(statuses))}\n" + tail(self.meter.errors()))
        self.w.note(f"ended with status {describe_status(status)} after {why}")

    def step_restart(self):
        """The meter stopped in one of the ways a user or the system stops it, the run folder
        changed as the plan says, and started again; the host set the clock before the stop now
        and then, and what the meter keeps is read back after the start."""
        ways = [(signal.SIGTERM, 30), (signal.SIGKILL, 35), (signal.SIGINT, 12), ("double-int", 5), ("early", 8)]
        how = self.rng.choices([w for w, _ in ways], [weight for _, weight in ways])[0]
        early = self.rng.uniform(0.0, 0.4)
        clock = draw_setting(self.rng) if self.rng.random() < 0.35 else None
        plan = self.draw_start_plan()
        if clock is not None and self.up():
            self.set_clock(self.ports.get("rs232"), clock, "before the stop")
        self.w.step("restart: kill -9 while the program still starts" if how == "early" else f"restart: {describe_way(how)}")
        if self.meter and self.meter.running():
            self.stop_with(signal.SIGKILL if how == "early" else how)
        self.check_logs_after_stop()
        touched = self.between_starts(plan)
        if how == "early":
            self.start_and_kill_early(early)
        self.start_and_judge()
        self.check_read_back(plan, touched)
        self.after_start(plan)

    def between_starts(self, plan):
        """What changes while the meter is off: the damages of the last start are undone, then the
        plan is applied. Returns the names of the files put back or damaged: they need not read
        back."""
        touched = set()
        if self.folder.damaged:
            self.w.step("between starts: undo the last damages")
            touched |= self.undo_damages()
        else:
            self.eeprom.between_starts(False)
        touched |= self.apply_plan(plan)
        return touched

    def apply_plan(self, plan):
        if plan.new_head:
            self.head, self.faults = plan.head, plan.faults
            self.w.step(f"between starts: head {self.head}" + (f", fault {self.faults[0]}" if self.faults else ""))
        if plan.disks is not None:
            self.disks = plan.disks
        if plan.card:
            self.change_card_between_starts(plan.card_kilobytes)
        self.series, self.zone = plan.series, plan.zone
        self.settings = None
        if (plan.settings is not None or plan.lock) and not os.path.isdir(self.folder.path):
            # A new run folder, made as the meter makes it, to hold what the walk puts there.
            os.makedirs(self.folder.path, mode=0o700)
        if plan.settings is not None:
            if write_cells(self.folder.file("eeprom.bin"), plan.settings):
                self.w.step(f"between starts: settings in the EEPROM image: {describe_settings(plan.settings)}")
                self.settings = plan.settings
            else:
                self.w.not_taken("between starts: settings in the EEPROM image", IMAGE_NOT_WRITABLE)
        for damage in plan.damages:
            self.apply_damage(damage)
        if plan.lock:
            self.apply_lock(plan.lock)
        return {name for name, _ in self.folder.damaged}

    def start_and_kill_early(self, delay):
        """A start killed before it is up, then the start the walk goes on with."""
        self.starts += 1
        self.w.step(f"start #{self.starts}, killed after {delay:.2f} s")
        self.meter = MeterStart(self.w.binary, self.folder.path, os.path.join(self.w.folder, "screen.png"),
                                self.start_options(), self.output_prefix(), self.zone.text() if self.zone else None)
        time.sleep(delay * self.slow)
        if self.meter.running():
            self.expected_end = ({-signal.SIGKILL}, "kill -9 while starting")
            self.meter.signal(signal.SIGKILL)
            status = self.meter.wait(30 * self.slow)
        else:
            status = self.meter.status()
        if status != -signal.SIGKILL:
            # It ended before the kill: as a start that could not come up.
            self.judge_failed_start(START_SECONDS * self.slow)
        else:
            self.judge_end(status)
        self.check_logs_after_stop()

    def step_second_meter(self):
        """A second meter started on the same run folder stops, naming the one that holds it."""
        if self.down("a second meter on the same run folder"):
            return
        self.w.step("a second meter on the same run folder")
        second = MeterStart(self.w.binary, self.folder.path, os.path.join(self.w.folder, "second.png"),
                            self.start_options(), os.path.join(self.w.folder, "second"))
        status = second.wait(START_SECONDS * self.slow)
        if status is None:
            second.kill()
        output = second.all_output()
        self.w.check(status == CANNOT_START and f"is in use by process {self.meter.pid}" in output,
                     "a second meter on the same run folder stops, naming the process that uses it",
                     f"it ended with status {describe_status(status)}\n" + tail(output))

    def step_host_ends(self):
        """The host ends the meter (switch-off after a delay, the board's reset, or exit); it is
        started again as it was."""
        kind = self.rng.choice(["sd", "reset", "exit"])
        delay = self.rng.randrange(100, 4000)
        port = self.draw_port()
        what = f"host ends the meter ({kind})"
        if self.down(what) or self.no_port(what, port):
            return
        if kind == "exit" and self.session.get("pc_control"):
            # Under remote control every name the meter does not know goes to the head, the
            # service words too: $EXAPP ends nothing there.
            self.w.not_taken(what, "under remote control ($KF 3) $EXAPP goes to the head")
            return
        text = f"$SD {delay}" if kind == "sd" else "$RE 2" if kind == "reset" else "$EXAPP"
        reply = self.command(self.ports[port], text)
        self.w.check(reply == "*", "the host's reset, switch-off and exit answer '*' before they act",
                     f"{text} on {port} answered {reply!r}")
        if kind == "sd":
            self.expected_end = ({SWITCHED_OFF}, text)
            ended = self.meter.wait((delay / 1000 + 10) * self.slow)
        else:
            self.expected_end = ({RESET if kind == "reset" else STOPPED}, text)
            ended = self.meter.wait(10 * self.slow)
        if ended is None:
            self.w.fail("the host's reset, switch-off and exit end the program",
                        f"still running after {self.expected_end[1]}")
        self.end_of_samples()
        self.judge_end(ended)
        self.close_ports()
        self.start_as_it_was()

    def start_as_it_was(self):
        """A start after a stop with nothing changed in between (the damages stay)."""
        self.check_logs_after_stop()
        if any(name == "eeprom.bin" for name, _ in self.folder.damaged):
            self.eeprom.forget()
        else:
            self.eeprom.between_starts(False)
        self.start_and_judge()

    # --- what reads back at a start

    def check_read_back(self, plan, touched):
        """The words the host wrote in the EEPROM, the clock it set and the factors it saved read
        back at the start."""
        if not self.up():
            return
        time.sleep(0.5 * self.slow)
        port = self.ports.get("rs232")
        expected = self.eeprom.expected()
        addresses = sorted(expected)
        for share in plan.read_back if addresses else []:
            address = addresses[int(share * len(addresses))]
            self.check_eeprom_word(port, address, expected[address], "after the start")
        if "rtc-offset" in touched:
            self.clock.forget("the walk damaged or put back rtc-offset")
        self.check_clock(port, "after the start")

    def set_clock(self, port, moment, when):
        replies = [self.command(port, text) for text in commands_for(moment)]
        self.w.check(replies == ["*", "*"], "the host sets the clock to any minute of 2000 to 2070",
                     f"{' and '.join(commands_for(moment))} answered {replies}")
        self.clock.set(moment, time.monotonic())
        self.w.note(f"the walk set the meter's clock to {moment:%m/%d/%Y %H:%M} {when}")

    def check_clock(self, port, when):
        """The meter's clock reads what the host set, and the minutes since, whatever the
        machine's time zone."""
        if not self.clock.known():
            self.w.note(f"the clock is not checked {when}: {self.clock.why_unknown}")
            return
        asked = time.monotonic()
        first = self.timed_query(port, "$QT", TIME_REPLY)
        date = self.timed_query(port, "$QD", DATE_REPLY)
        second = self.timed_query(port, "$QT", TIME_REPLY)
        answered = time.monotonic()
        if first != second:
            # A minute ended between the two: the date goes with the later one.
            date = self.timed_query(port, "$QD", DATE_REPLY)
        reading = parse_reading(date, second)
        earliest, latest = self.clock.bounds(asked, answered)
        self.w.check(earliest <= reading <= latest,
                     "the meter's clock reads what the host set and the time since, whatever the machine's "
                     "time zone",
                     f"{when}: the host set {self.clock.moment:%m/%d/%Y %H:%M} {time.monotonic() - self.clock.set_at:.0f} s "
                     f"ago; the meter reads {reading:%m/%d/%Y %H:%M}, not between {earliest:%m/%d/%Y %H:%M} and "
                     f"{latest:%m/%d/%Y %H:%M}; the machine's zone is {self.zone!r}")


def damage_line(path):
    """A start's line that names a kept file it could not take back: the file, what was wrong,
    and what the meter does instead."""
    return re.compile(r"^veltrix: .*" + re.escape(path) + r" (cannot be read|was damaged) \(.+\): \S.*$")


def describe_settings(settings):
    screen = next(name for name, number in SCREENS.items() if number == settings["measurement screen"])
    stop = {0: "by hand", 1: f"after {settings['log duration']} s",
            2: f"at {settings['log point count']} readings"}[settings["log stop mode"]]
    if settings["log stop mode"] == 1:
        stored = f"one per {settings['log interval']} s" if settings["log interval"] else "every reading"
    else:
        stored = f"one of {settings['log group size']}" if settings["log group size"] > 1 else "every reading"
    if stored.startswith("one"):
        stored += " (its average)" if settings["log group mode"] == 2 else " (its first)"
    return (f"{screen} screen (show settings {settings['show settings']}), no functions; a log stops {stop}, "
            f"stores {stored}")


def describe_status(status):
    if status is None:
        return "none (still running)"
    if status < 0:
        return f"{128 - status} (killed by {signal.Signals(-status).name})"
    return str(status)


def describe_way(how):
    if how == "double-int":
        return "two SIGINTs"
    return {signal.SIGTERM: "SIGTERM", signal.SIGKILL: "kill -9", signal.SIGINT: "SIGINT"}.get(how, str(how))


def kept_number(content):
    """The number a clock offset or firmware file begins with, as the program reads it."""
    match = re.match(rb"\s*(-?[0-9]+)", content or b"")
    return int(match.group(1)) if match else None


# Who keeps lines in head-settings: each simulated sensor (type and serial number) and the
# instrument; and the groups a save writes.
SETTINGS_OWNERS = (b"TH-123456", b"TH-223344", b"TH-334455", b"SI-456789", b"PY-345678", b"instrument")
SETTINGS_GROUPS = (b"settings", b"calibration", b"response", b"instrument")
SETTINGS_LINE = re.compile(rb"^(\S+) (\S+) ([A-Za-z_]{2,4})( [^ ]+)*$")


def visibly_damaged_settings(content):
    """Whether the meter can see that a head-settings file is not one its head wrote: it holds no
    line, or a line that is no owner's save (a line cut short of its command, garbage). A file
    that lost whole lines, or holds a line cut to another value, looks as the head may have
    written it: whether that is named is the meter's to see, not the walk's to demand."""
    lines = [line for line in (content or b"").split(b"\n") if line.strip()]
    if not lines:
        return True
    for line in lines:
        match = SETTINGS_LINE.match(line)
        if not match or match.group(1) not in SETTINGS_OWNERS or match.group(2) not in SETTINGS_GROUPS:
            return True
    return False


def reads_back(name, before, path):
    """Whether a state file the walk damaged still gives the program what it could take for its
    own (a file it never wrote, or one removed or linked to a copy, is a fresh start, not damage):
    only where it does not may the walk demand that the start names it."""
    if os.path.isdir(path):
        return before is None
    try:
        with open(path, "rb") as f:
            content = f.read()
    except OSError:
        return True
    if name == "eeprom.bin":
        # The one damage the program can see in an image: its size.
        return len(content) == 2048
    if name in ("rtc-offset", "head-firmware"):
        # A file that still begins with a number is a clock offset or a version; one that holds
        # no number is damaged.
        return kept_number(content) is not None or before is None
    return before is None or not visibly_damaged_settings(content)


def damage_words(how):
    return {"cut": "cut short", "grow": "grown", "garble": "garbled", "empty": "emptied",
            "folder": "replaced by a folder", "dangling": "replaced by a link to nothing",
            "link": "replaced by a link to a copy",
            "file": "replaced by a plain file"}.get(how, how)


def tail(text, lines=12):
    kept = [line for line in text.splitlines() if line.strip() and not line.startswith("(")]
    return "\n".join(kept[-lines:])
