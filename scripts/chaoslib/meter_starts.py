"""Starts and stops of the meter in its chaos walk: a start as drawn (meter_plans) with the run
folder changed between starts (meter_damage), the ways the walk ends the meter, how each end and
each start is judged against what the README names, and what reads back after a start (the
EEPROM's words, the clock).

A mixin of chaoslib.meter's MeterModel: it works on the model's state (self.meter, self.folder,
self.w, ...).
"""

import os
import signal
import time

from chaoslib.meter_clock import DATE_REPLY, TIME_REPLY, commands_for, draw_setting, parse_reading
from chaoslib.meter_disk import PORT_NAMES
from chaoslib.meter_eeprom import write_cells
from chaoslib.meter_plans import describe_settings
from chaoslib.meter_program import MeterStart
from chaoslib.walk import describe_status

# Exit statuses the README names.
STOPPED, CANNOT_START, BAD_OPTIONS, SWITCHED_OFF, RESET, FAILED, SECOND_INTERRUPT = 0, 1, 2, 3, 4, 5, 130

# The outputs of this many starts are kept in the walk's folder.
KEPT_OUTPUTS = 6

# A start comes up, or ends naming why, within this many seconds (times the build's slowness).
START_SECONDS = 5

# Stable reasons for steps not taken.
IMAGE_NOT_WRITABLE = "the EEPROM image is no regular file of 2048 bytes the walk can write"


class MeterStarts:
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
        self.state.starts += 1
        options = self.start_options()
        fresh = self.folder.damaged and not self.folder.damage_judged
        self.w.step(f"start #{self.state.starts}: {' '.join(options)}; {self.state.zone!r}"
                    + (f"; damaged: {', '.join(f'{n} ({h})' for n, h in self.folder.damaged)}" if fresh else ""))
        self.meter = MeterStart(self.w.binary, self.folder.path, os.path.join(self.w.folder, "screen.png"), options,
                                self.output_prefix(), self.state.zone.text() if self.state.zone else None)
        self.state.new_start()
        self.samples = []
        self.start_step = self.w.steps
        self.keys_done_at = 0.0
        bound = START_SECONDS * self.slow
        ready = self.meter.wait_ready(bound)
        if ready and self.state.starts == 1:
            took = self.meter.ready_at - self.meter.started_at
            self.slow = max(self.slow, min(6.0, took / 0.6))
            self.w.note(f"started in {took:.2f} s: bounds scaled by {self.slow:.1f}")
        if not ready:
            return self.judge_failed_start(bound)
        self.state.start.running = True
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
                        f"start #{self.state.starts} did not come up\n" + tail(self.meter.all_output()))

    def output_prefix(self):
        """Where this start's output goes; the outputs of all but the last few starts are dropped,
        as a long walk would fill the disk with them."""
        for suffix in (".out", ".err"):
            try:
                os.remove(os.path.join(self.w.folder, f"start-{self.state.starts - KEPT_OUTPUTS}{suffix}"))
            except OSError:
                pass
        return os.path.join(self.w.folder, f"start-{self.state.starts}")

    def start_options(self):
        options = ["--head", self.state.head] + [f"--head-fault={fault}" for fault in self.state.faults]
        if self.state.disks != 1:
            options += ["--disks", str(self.state.disks)]
        if self.state.series and self.state.series.option:
            options += ["--head-values", self.state.series.option]
        return options

    def judge_failed_start(self, bound):
        """A start that did not come up: it must have ended, within the bound, refusing the run
        folder for what the walk did to it, with the line the README names. Returns False (the
        meter is down)."""
        status = self.meter.wait(bound)
        self.meter.judged = True
        self.state.start.ended()
        output = self.meter.all_output()
        if status is None:
            self.meter.kill()
            self.w.fail("a start comes up, or ends naming why, within a bounded time",
                        f"start #{self.state.starts} is neither up nor ended after {2 * bound:.0f} s"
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
                    f"start #{self.state.starts} ended with status {describe_status(status)}"
                    + (f"; the walk had damaged {', '.join(f'{n} ({h})' for n, h in self.folder.damaged)}"
                       if self.folder.damaged else "") + "\n" + tail(output))

    # --- stops

    def stop_with(self, how):
        """Ends the meter as the walk chose and checks how it ended."""
        if not self.state.start.running:
            return
        self.state.start.ended()
        if self.samples:
            (a0, _, r0, f0), (a1, _, r1, f1) = self.samples[0], self.samples[-1]
            self.w.note(f"resources: {r0} kB, {f0} descriptors at {a0:.0f} s; {r1} kB, {f1} at {a1:.0f} s")
        self.end_of_samples()
        waited = 30 * self.slow
        if how == signal.SIGKILL:
            self.state.start.expected_end = ({-signal.SIGKILL}, "kill -9")
            self.meter.signal(signal.SIGKILL)
        elif how == "double-int":
            self.state.start.expected_end = ({STOPPED, SECOND_INTERRUPT}, "two SIGINTs")
            self.meter.signal(signal.SIGINT)
            time.sleep(0.05)
            self.meter.signal(signal.SIGINT)
        else:
            statuses = {STOPPED}
            if not self.meter.is_ready():
                # Before its first instruction the system's default action ends it.
                statuses.add(-how)
            self.state.start.expected_end = (statuses, f"signal {how}")
            self.meter.signal(how)
        status = self.meter.wait(waited)
        if status is None:
            self.w.fail("SIGTERM, SIGINT and SIGHUP stop the program in order",
                        f"still running {waited:.0f} s after {self.state.start.expected_end[1]}\n"
                        + tail(self.meter.errors()))
        self.judge_end(status)
        self.close_ports()

    def judge_end(self, status):
        self.meter.judged = True
        self.state.start.ended()
        self.check_faults_on_output()
        if self.state.start.expected_end is None:
            self.w.fail("the process lives unless the walk ended it",
                        f"it ended with status {describe_status(status)}\n" + tail(self.meter.errors()))
        statuses, why = self.state.start.expected_end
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
        if self.state.start.running:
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
            self.state.head, self.state.faults = plan.head, plan.faults
            self.w.step(f"between starts: head {self.state.head}"
                        + (f", fault {self.state.faults[0]}" if self.state.faults else ""))
        if plan.disks is not None:
            self.state.disks = plan.disks
        if plan.card:
            self.change_card_between_starts(plan.card_kilobytes)
        self.state.series, self.state.zone = plan.series, plan.zone
        self.state.settings = None
        if (plan.settings is not None or plan.lock) and not os.path.isdir(self.folder.path):
            # A new run folder, made as the meter makes it, to hold what the walk puts there.
            os.makedirs(self.folder.path, mode=0o700)
        if plan.settings is not None:
            if write_cells(self.folder.file("eeprom.bin"), plan.settings.cells()):
                self.w.step(f"between starts: settings in the EEPROM image: {describe_settings(plan.settings)}")
                self.state.settings = plan.settings
            else:
                self.w.not_taken("between starts: settings in the EEPROM image", IMAGE_NOT_WRITABLE)
        for damage in plan.damages:
            self.apply_damage(damage)
        if plan.lock:
            self.apply_lock(plan.lock)
        return {name for name, _ in self.folder.damaged}

    def start_and_kill_early(self, delay):
        """A start killed before it is up, then the start the walk goes on with."""
        self.state.starts += 1
        self.w.step(f"start #{self.state.starts}, killed after {delay:.2f} s")
        self.meter = MeterStart(self.w.binary, self.folder.path, os.path.join(self.w.folder, "screen.png"),
                                self.start_options(), self.output_prefix(),
                                self.state.zone.text() if self.state.zone else None)
        self.state.new_start()
        time.sleep(delay * self.slow)
        if self.meter.running():
            self.state.start.expected_end = ({-signal.SIGKILL}, "kill -9 while starting")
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
        if kind == "exit" and self.state.start.pc_control:
            # Under remote control every name the meter does not know goes to the head, the
            # service words too: $EXAPP ends nothing there.
            self.w.not_taken(what, "under remote control ($KF 3) $EXAPP goes to the head")
            return
        text = f"$SD {delay}" if kind == "sd" else "$RE 2" if kind == "reset" else "$EXAPP"
        reply = self.command(self.ports[port], text)
        self.w.check(reply == "*", "the host's reset, switch-off and exit answer '*' before they act",
                     f"{text} on {port} answered {reply!r}")
        if kind == "sd":
            self.state.start.expected_end = ({SWITCHED_OFF}, text)
            ended = self.meter.wait((delay / 1000 + 10) * self.slow)
        else:
            self.state.start.expected_end = ({RESET if kind == "reset" else STOPPED}, text)
            ended = self.meter.wait(10 * self.slow)
        if ended is None:
            self.w.fail("the host's reset, switch-off and exit end the program",
                        f"still running after {self.state.start.expected_end[1]}")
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
                     f"{latest:%m/%d/%Y %H:%M}; the machine's zone is {self.state.zone!r}")


def describe_way(how):
    if how == "double-int":
        return "two SIGINTs"
    return {signal.SIGTERM: "SIGTERM", signal.SIGKILL: "kill -9", signal.SIGINT: "SIGINT"}.get(how, str(how))


def tail(text, lines=12):
    kept = [line for line in text.splitlines() if line.strip() and not line.startswith("(")]
    return "\n".join(kept[-lines:])
