"""Starts and stops of the meter in its chaos walk: the start on the same run folder (what changes
in it between starts, and what must read back after), the ways the walk ends the meter, and how
each end is judged against the exit statuses the README names.

A mixin of chaoslib.meter's MeterModel: it works on the model's state (self.meter, self.folder,
self.w, ...).
"""

import os
import re
import signal
import time

from chaoslib.meter_disk import LOG_FOLDER, PORT_NAMES, STATE_FILES
from chaoslib.meter_kinds import COUNTED_FAULTS, HEAD_WEIGHTS, HEADS, LASTING_FAULTS, SERIALS
from chaoslib.meter_program import MeterStart

# Exit statuses the README names.
STOPPED, CANNOT_START, BAD_OPTIONS, SWITCHED_OFF, RESET, FAILED, SECOND_INTERRUPT = 0, 1, 2, 3, 4, 5, 130

# The outputs of this many starts are kept in the walk's folder.
KEPT_OUTPUTS = 6


class MeterStarts:
    def start(self, first=False):
        self.starts += 1
        options = self.start_options()
        fresh = self.folder.damaged and not self.folder.damage_judged
        self.w.step(f"start #{self.starts}: {' '.join(options)}"
                    + (f"; damaged: {', '.join(f'{n} ({h})' for n, h in self.folder.damaged)}" if fresh else ""))
        self.meter = MeterStart(self.w.binary, self.folder.path, os.path.join(self.w.folder, "screen.png"), options,
                                self.output_prefix())
        self.session = {"started": time.monotonic(), "events": []}
        self.expected_end = None
        self.samples = []
        self.pulled_since_start = False
        self.keys_done_at = 0.0
        ready = self.meter.wait_ready(60 * self.slow)
        if first and ready:
            # A sanitized build starts (and does everything) a few times slower than the release.
            self.slow = min(2.5, max(1.0, (self.meter.ready_at - self.meter.started_at) / 0.5))
            self.w.note(f"started in {self.meter.ready_at - self.meter.started_at:.2f} s: waits scaled by {self.slow:.1f}")
        if not ready:
            self.judge_failed_start()
            return
        self.check_damage_named()
        self.open_ports()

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
        return options

    def judge_failed_start(self):
        status = self.meter.wait(20 * self.slow)
        self.meter.judged = True
        output = self.meter.all_output()
        if status is None:
            self.w.fail("a start on the same run folder comes up",
                        f"start #{self.starts} is neither up nor ended after {60 * self.slow:.0f} s\n"
                        + tail(output))
        damaged = [name for name, _ in self.folder.damaged]
        named = [name for name in damaged if name in output]
        if status == CANNOT_START and named and "cannot use run folder" in output:
            self.check_faults_on_output()
            self.w.note(f"the start refused the run folder, naming {', '.join(named)} (status 1)")
            return
        if status == BAD_OPTIONS and any(name in PORT_NAMES for name in named):
            self.check_faults_on_output()
            self.w.note(f"the start refused the port names taken by files, naming {', '.join(named)} (status 2)")
            return
        self.w.fail("a start on the same run folder comes up, or refuses with a status the README names",
                    f"start #{self.starts} ended with status {describe_status(status)}"
                    + (f"; the walk had damaged {', '.join(f'{n} ({h})' for n, h in self.folder.damaged)}"
                       if self.folder.damaged else "") + "\n" + tail(output))

    def check_damage_named(self):
        """A state file the walk damaged so that it no longer gives the program what it wrote
        there is named on the start's output."""
        if self.folder.damage_judged:
            return
        self.folder.damage_judged = True
        output = self.meter.all_output()
        for name, how in self.folder.damaged:
            if (name in STATE_FILES and not reads_back(name, self.folder.before.get(name), self.folder.file(name))
                    and name not in output):
                self.w.fail("every file the meter keeps reads back at the next start, or is named as damaged",
                            f"{name} was {damage_words(how)} before start #{self.starts}, and nothing on the "
                            f"start's output names it\n" + tail(output))

    def stop_with(self, how):
        """Ends the meter as the walk chose and checks how it ended."""
        if not self.meter or not self.meter.running():
            return
        if self.samples:
            (a0, r0, f0), (a1, r1, f1) = self.samples[0], self.samples[-1]
            self.w.note(f"resources: {r0} kB, {f0} descriptors at {a0:.0f} s; {r1} kB, {f1} at {a1:.0f} s")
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
        ways = [(signal.SIGTERM, 30), (signal.SIGKILL, 35), (signal.SIGINT, 12), ("double-int", 5),
                ("early", 8)]
        how = self.rng.choices([w for w, _ in ways], [weight for _, weight in ways])[0]
        self.clock_offset = None
        if self.up():
            self.note_clock("before the stop")
        if how == "early":
            self.w.step("restart: kill -9 while the program still starts")
        else:
            self.w.step(f"restart: {describe_way(how)}")
        if self.meter and self.meter.running():
            self.stop_with(signal.SIGKILL if how == "early" else how)
        self.check_logs_after_stop()
        touched = self.between_starts()
        eeprom_before = self.read_file("eeprom.bin")
        if how == "early":
            self.start_and_kill_early()
        self.start()
        if self.up():
            self.check_read_back(eeprom_before, touched)
            if self.rng.random() < 0.5:
                self.menu_scenario()

    def start_and_kill_early(self):
        """A start killed before it is up, then the start the walk goes on with."""
        self.starts += 1
        self.meter = MeterStart(self.w.binary, self.folder.path, os.path.join(self.w.folder, "screen.png"),
                                self.start_options(), self.output_prefix())
        time.sleep(self.rng.uniform(0.0, 0.4) * self.slow)
        if self.meter.running():
            self.expected_end = ({-signal.SIGKILL}, "kill -9 while starting")
            self.meter.signal(signal.SIGKILL)
            status = self.meter.wait(30 * self.slow)
        else:
            status = self.meter.status()
        if status != -signal.SIGKILL:
            # It ended before the kill: as a start that could not come up.
            self.judge_failed_start()
        else:
            self.judge_end(status)
        self.check_logs_after_stop()

    def between_starts(self):
        """What changes while the meter is off: the damages of the last start are undone, and new
        ones, the head, its faults and the card are drawn. Returns the names of the files it put
        back or damaged: they need not read back."""
        touched = set()
        if self.folder.damaged:
            self.w.step("between starts: undo the last damages")
            touched |= self.folder.undo_damage()
        if self.rng.random() < 0.35:
            self.head = self.rng.choices(HEADS, HEAD_WEIGHTS)[0]
            self.faults = []
            if self.rng.random() < 0.3:
                self.faults.append(self.rng.choice(LASTING_FAULTS) if self.rng.random() < 0.3
                                   else f"{self.rng.choice(COUNTED_FAULTS)}:{self.rng.randrange(1, 6)}")
            self.w.step(f"between starts: head {self.head}" + (f", fault {self.faults[0]}" if self.faults else ""))
        if self.rng.random() < 0.15:
            self.disks = self.rng.choice([0, 1, 1, 2])
        if self.rng.random() < 0.3:
            self.change_card_between_starts()
        damages = self.rng.choices([0, 1, 2], [45, 40, 15])[0]
        for _ in range(damages):
            name, how = self.draw_damage()
            self.w.step(f"between starts: damage {self.folder.damage(name, how, self.rng)}")
        return touched | {name for name, _ in self.folder.damaged}

    def draw_damage(self):
        """(name in the run folder, how to damage it)."""
        name = self.rng.choices(list(STATE_FILES) + list(PORT_NAMES) + ["veltrix.lock", LOG_FOLDER, "a log"],
                                [12, 8, 14, 6, 2, 2, 1, 1, 3, 5])[0]
        if name in PORT_NAMES:
            return name, "file"
        logs = os.path.join("Removable Disk", LOG_FOLDER)
        if name == LOG_FOLDER:
            return logs, self.rng.choice(["file", "link"]) if os.path.isdir(self.folder.file(logs)) else "folder"
        if name == "a log" and not os.path.isdir(self.folder.file(logs)):
            # No log folder to hold one (no card, or something else in the folder's place).
            name = self.rng.choice(list(STATE_FILES))
        if name == "a log":
            names = sorted(os.listdir(self.folder.file(logs)))
            if names and self.rng.random() < 0.7:
                return os.path.join(logs, self.rng.choice(names)), self.rng.choice(["cut", "garble", "grow", "empty"])
            # A folder where the next log would go.
            serial = SERIALS.get(self.head, "123456")
            return os.path.join(logs, f"{serial}_{len(names) + 1:02d}.txt"), "folder"
        return name, self.rng.choice(["cut", "grow", "garble", "empty", "folder", "link", "dangling", "remove"])

    def next_pull(self):
        self.pulls += 1
        return self.pulls

    def step_second_meter(self):
        """A second meter started on the same run folder stops, naming the one that holds it."""
        self.w.step("a second meter on the same run folder")
        second = MeterStart(self.w.binary, self.folder.path, os.path.join(self.w.folder, "second.png"),
                            self.start_options(), os.path.join(self.w.folder, "second"))
        status = second.wait(30 * self.slow)
        if status is None:
            second.kill()
        output = second.all_output()
        self.w.check(status == CANNOT_START and f"is in use by process {self.meter.pid}" in output,
                     "a second meter on the same run folder stops, naming the process that uses it",
                     f"it ended with status {describe_status(status)}\n" + tail(output))

    def step_host_ends(self):
        """The host ends the meter: switch-off after a delay, the board's reset, or exit."""
        kind = self.rng.choice(["sd", "reset", "exit"])
        port = self.port_for_command()
        if port is None:
            self.w.step(f"host ends the meter ({kind}): not taken, no port is open")
            return
        if kind == "exit" and self.session.get("pc_control"):
            # Under remote control every name the meter does not know goes to the head, the
            # service words too: $EXAPP ends nothing there.
            self.w.step("host ends the meter (exit): not taken, under remote control ($KF 3) $EXAPP goes to the head")
            return
        if kind == "sd":
            delay = self.rng.randrange(100, 4000)
            self.command(port, f"$SD {delay}")
            self.expected_end = ({SWITCHED_OFF}, f"$SD {delay}")
            ended = self.meter.wait((delay / 1000 + 10) * self.slow)
        else:
            text = "$RE 2" if kind == "reset" else "$EXAPP"
            self.command(port, text)
            self.expected_end = ({RESET if kind == "reset" else STOPPED}, text)
            ended = self.meter.wait(10 * self.slow)
        if ended is None:
            self.w.fail("the host's reset, switch-off and exit end the program",
                        f"still running after {self.expected_end[1]}")
        self.judge_end(ended)
        self.close_ports()

    def read_file(self, name):
        try:
            with open(self.folder.file(name), "rb") as f:
                return f.read()
        except OSError:
            return None

    def note_clock(self, when):
        port = self.ports.get("rs232") or self.port_for_command()
        date = self.timed_query(port, "$QD", re.compile(rb"\*[0-9]{2}/[0-9]{2}/[0-9]{4}"))
        clock = self.timed_query(port, "$QT", re.compile(rb"\*[0-9]{2}:[0-9]{2}"))
        if date and clock:
            meter = time.mktime(time.strptime(date[1:] + " " + clock[1:], "%m/%d/%Y %H:%M"))
            self.clock_offset = meter - time.time()
            self.w.note(f"the meter's clock {when}: {date[1:]} {clock[1:]}")

    def check_read_back(self, eeprom_before, touched):
        """The EEPROM, the clock and the saved factors read back at the start."""
        time.sleep(0.5 * self.slow)
        port = self.ports.get("rs232")
        if eeprom_before is not None and "eeprom.bin" not in touched and len(eeprom_before) == 2048:
            for _ in range(3):
                address = self.rng.randrange(0, 0x3F8)
                got = self.timed_query(port, f"$RK {address:X} 8", re.compile(rb"\*[0-9A-Fa-f]{4} [0-9]"))
                words = [int(word, 16) for word in got.split()[2:]]
                kept = [eeprom_before[2 * (address + i)] | eeprom_before[2 * (address + i) + 1] << 8 for i in range(8)]
                # A start that had to change a value it could not take says so.
                self.w.check(words == kept or re.search(r"eeprom|EEPROM", self.meter.all_output()) is not None,
                             "the EEPROM reads back at the next start (or the start says what it changed)",
                             f"$RK {address:X} 8 answered {got}; eeprom.bin held {' '.join(f'{k:04X}' for k in kept)}")
        if self.clock_offset is not None and "rtc-offset" not in touched:
            before = self.clock_offset
            self.note_clock("after the start")
            # The clock reads to the minute.
            self.w.check(self.clock_offset is not None and abs(self.clock_offset - before) <= 120,
                         "the clock reads back at the next start",
                         f"before the stop the meter's clock was {before:+.0f} s off the machine's, after the start "
                         f"{self.clock_offset:+.0f} s" if self.clock_offset is not None else "no clock")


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


def kept_settings(content):
    """The settings a head-settings file keeps, as the head reads them: its lines of owner,
    group and command."""
    entries = []
    for line in (content or b"").split(b"\n"):
        words = line.split(b" ", 2)
        if len(words) == 3 and words[1] in (b"settings", b"calibration", b"response", b"instrument") and words[2]:
            entries.append(line)
    return entries


def reads_back(name, before, path):
    """Whether a state file the walk damaged still gives the program what it had written there
    (a file it never wrote, or one removed or linked to a copy, is a fresh start, not damage)."""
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
    kept = kept_settings(content)
    return all(kept.count(entry) >= kept_settings(before).count(entry) for entry in kept_settings(before))


def damage_words(how):
    return {"cut": "cut short", "grow": "grown", "garble": "garbled", "empty": "emptied",
            "folder": "replaced by a folder", "dangling": "replaced by a link to nothing",
            "link": "replaced by a link to a copy",
            "file": "replaced by a plain file"}.get(how, how)


def tail(text, lines=12):
    kept = [line for line in text.splitlines() if line.strip() and not line.startswith("(")]
    return "\n".join(kept[-lines:])
