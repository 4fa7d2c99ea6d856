"""The meter's chaos model (see scripts/chaos).

The walk drives the meter headless in a run folder of its own (keys on standard input, the
screen saved on SIGUSR2), as a user, a host, the measuring head and the operating system can:

- keys, short and long, in bursts and pauses; host commands on the USB socket and the RS232
  terminal, valid and invalid, weighted to those that change state; the USB cable unplugged and
  plugged in, and hosts that connect for one command;
- the simulated head: each head kind, its faults, its power switched by the host;
- short scripted scenarios with chaos around them: an exposure or dose started and disturbed
  (its head switched off and on, the cable replugged, the head restarted); a log started from the
  main menu; calibration factors written and saved by the host; other menu screens opened;
- the card pulled, put back, and (where the machine lets the walk mount a small tmpfs) full;
- kill -9, SIGTERM, SIGINT (once or twice), the host's reset, switch-off and exit at random
  moments, then a start on the same run folder, often with its files damaged, replaced by
  folders or links, or its host ports' names taken by plain files.

After every step it checks what the meter promises (each failure names its invariant):
- the process lives unless the walk ended it, and ends only with a status the README names for
  how it was ended; nothing on its output from a sanitizer, the C++ runtime or a crashed thread;
- every query the meter answers itself comes within a second;
- keys still move the screen (a probe: the instrument settings, then Enter and Down);
- a running exposure or dose that offers Stop, with the head streaming, adds within a few
  seconds, and a stopped one keeps its figures through a head power cycle;
- a "Log finished" box, its file's rows and its statistics block agree, and every line of every
  log is whole;
- the files the meter keeps read back at the next start (EEPROM, clock, the factors the host
  saved in the head), or the start names the file as damaged;
- a card pulled out is never made again by the meter while it runs;
- resident memory and open descriptors stay level once a start has warmed up.

Steps the walk cannot take are named where they are drawn (NOT_TAKEN), never skipped silently.
"""

import os
import re
import signal
import time

from chaoslib import meter_commands as commands
from chaoslib.meter_disk import LOG_FOLDER, PORT_NAMES, STATE_FILES, RunFolder, can_mount
from chaoslib.meter_host import ask, open_port
from chaoslib.meter_logfile import read_log
from chaoslib.meter_program import MeterStart
from chaoslib.meter_screen import ScreenReader, Screen, exposure_figures, find_reader, log_box
from chaoslib.meter_texts import text_of

FIXED_SEEDS = [1, 2]

# Steps the walk cannot take, and why. They are drawn like any other and logged as not taken.
NOT_TAKEN = {
    "fill the card": "filling a card needs a small card of its own (a tmpfs), and this machine "
                     "does not let the walk mount one; the real disk is never filled",
    "a small card": "a small card is a tmpfs of its own, and this machine does not let the walk "
                    "mount one",
}

HEADS = ["thermopile", "photodiode", "beam-position", "quarn", "pyro-power", "pyro-energy", "none"]
HEAD_WEIGHTS = [25, 35, 10, 8, 10, 6, 6]
# Faults that last (the head never answers, or never stops reporting events, or starts in its
# loader): a head with one of them never streams as a healthy head does.
LASTING_FAULTS = ["unresponsive", "persistent-events", "start-in-loader"]
COUNTED_FAULTS = ["fail-writes", "empty-replies", "no-dollar", "no-cr", "garbage", "stream-read-failures",
                  "loader-errors"]
KEYS = ["SoftKey1", "SoftKey2", "SoftKey3", "SoftKey4", "Up", "Down", "Left", "Right", "Enter", "Power"]
KEY_WEIGHTS = [12, 8, 8, 10, 10, 12, 7, 7, 12, 3]

# The simulated heads' serial numbers, which name their log files.
SERIALS = {"thermopile": "123456", "beam-position": "223344", "quarn": "334455", "photodiode": "456789",
           "pyro-power": "345678", "pyro-energy": "345678"}

# Main menu items, from the top: the walk opens one right after a start, when the highlight is
# known to be on the first.
MENU = {"zero": 1, "instrument": 2, "display": 3, "sensor": 4, "function": 5, "log": 6, "files": 7,
        "calibration": 8, "service": 9}

# The outputs of this many starts are kept in the walk's folder.
KEPT_OUTPUTS = 6

# Exit statuses the README names.
STOPPED, CANNOT_START, BAD_OPTIONS, SWITCHED_OFF, RESET, FAILED, SECOND_INTERRUPT = 0, 1, 2, 3, 4, 5, 130

# Memory and descriptors are judged once a start has run this long, against what it held then.
WARM_UP_SECONDS = 20
RSS_GROWTH_KB = 24 * 1024
FD_GROWTH = 24


def walk(w):
    model = MeterModel(w)
    try:
        model.run()
    finally:
        model.close()


class MeterModel:
    def __init__(self, w):
        self.w = w
        self.rng = w.rng
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        reader = find_reader(w.binary, root)
        if not reader:
            w.fail("setup", "no screen reader (veltrix-screen-text): build it with "
                            "'cmake --build build/run --target veltrix-screen-text' or set CHAOS_SCREEN_READER")
        self.reader = ScreenReader(reader)
        self.folder = RunFolder(os.path.join(w.folder, "run"), os.path.join(w.folder, "decoys"))
        self.can_mount = can_mount(os.path.join(w.folder, "mount-test"))
        w.note(f"screen reader {reader}; small cards (tmpfs) {'can' if self.can_mount else 'cannot'} be mounted")
        self.meter = None
        self.starts = 0
        self.slow = 1.0
        self.ports = {}
        self.usb_plugged = True
        self.head = "thermopile"
        self.faults = []
        self.disks = 1
        self.expected_end = None  # (statuses, why) of an end the walk brought about
        self.session = {}  # what the walk did since the start: decides which promises apply
        self.keys_done_at = 0.0
        self.saved_factors = {}
        self.clock_offset = None
        self.pulled_since_start = False
        self.checked_boxes = set()
        self.samples = []
        self.pulls = 0

    # ------------------------------------------------------------------ the walk

    def run(self):
        self.head = self.rng.choices(HEADS, HEAD_WEIGHTS)[0]
        self.start(first=True)
        if self.up() and self.rng.random() < 0.5:
            self.menu_scenario()
        while self.w.time_left() > 5 + 3 * self.slow:
            self.take(self.draw_step())
            self.check_after_step()
        self.w.step("end of the walk: SIGTERM, then the last checks")
        self.stop_with(signal.SIGTERM)
        self.check_logs_after_stop()

    def close(self):
        if self.meter:
            self.meter.kill()
        self.close_ports()
        self.reader.close()
        self.folder.unmount_all()

    def draw_step(self):
        steps = [
            (18, self.step_keys), (4, self.step_long_key), (3, self.step_pause),
            (12, self.step_query), (14, self.step_command), (4, self.step_invalid),
            (3, self.step_head_command), (4, self.step_cable), (3, self.step_clock),
            (4, self.step_card), (2, self.step_host_screenshot), (6, self.step_probe),
            (6, self.step_exposure), (3, self.step_factors), (3, self.step_restart),
            (1, self.step_host_ends), (4, self.step_look),
        ]
        return self.rng.choices([s for _, s in steps], [weight for weight, _ in steps])[0]

    def take(self, step):
        if step in (self.step_exposure, self.step_factors) and self.w.time_left() < 15 + 8 * self.slow:
            self.w.step(f"{step.__name__[5:]}: not taken, too little of the walk's time is left for it")
            return
        if step is not self.step_restart and not self.up():
            # The meter ended (as the walk's own step made it) and waits for a start.
            self.w.step(f"{step.__name__[5:]}: not taken, the meter is not running (a restart comes next)")
            step = self.step_restart
        step()

    def up(self):
        return self.meter is not None and self.meter.running() and self.meter.is_ready()

    # ------------------------------------------------------------------ starts and stops

    def start(self, first=False):
        self.starts += 1
        options = self.start_options()
        self.w.step(f"start #{self.starts}: {' '.join(options)}"
                    + (f"; damaged: {', '.join(f'{n} ({h})' for n, h in self.folder.damaged)}" if self.folder.damaged else ""))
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

    def menu_scenario(self):
        """Right after a start the main menu's highlight is on its first item: the walk opens one
        of its screens (a log started from the log settings, the zeroing started, a calibration
        procedure opened, ...) and goes on with chaos around it."""
        choice = self.rng.choices(["log", "zero", "calibration", "files", "service", "sensor", "function",
                                   "display", "instrument"],
                                  [80 if self.folder.card_is_tmpfs() else 40, 8, 14, 8, 4, 4, 6, 3, 3])[0]
        self.w.step(f"menu scenario: {choice} (the main menu's highlight is on its first item after a start)")
        self.command(self.ports.get("rs232"), "$MM 1")
        time.sleep(1.0 * self.slow)
        lines = ["SoftKey4", "wait 600"] + ["Down"] * MENU[choice] + ["Enter", "wait 800"]
        if choice == "log":
            lines += ["SoftKey1"]  # Start
        elif choice == "zero":
            lines += ["SoftKey1"]  # Start
        elif choice == "calibration":
            # A procedure opened, its factor edited (Edit, Up, Enter) and now and then saved.
            lines += ["Down"] * self.rng.randrange(3) + ["Enter", "wait 800", "SoftKey2", "Up", "Enter"]
            if self.rng.random() < 0.5:
                lines += ["wait 300", "SoftKey4"]
        elif choice == "files":
            lines += ["Enter"]
        self.keys(lines, f"menu scenario: {', '.join(lines)}")
        self.wait_keys_done()
        time.sleep(self.rng.uniform(0.5, 4.0))
        self.w.note(f"screen: {self.snapshot('after the menu scenario').summary()[:300]}")
        if choice == "log":
            self.end_log()

    def end_log(self):
        """Ends the log the menu scenario started, in one of the ways a log ends (or leaves it
        running), and checks the "Log finished" box against its file."""
        endings = ["stop", "mode", "head restart", "meter restart", "pull", "fill", "running"]
        ending = self.rng.choices(endings, [4, 3, 2, 1, 2, 4 if self.folder.card_is_tmpfs() else 0, 3])[0]
        port = self.ports.get("rs232")
        if ending == "stop":
            self.keys(["SoftKey1"], "log: Stop (SoftKey1)")
        elif ending == "mode":
            self.command(port, self.rng.choice(["$MM 1", "$MM 3", "$FE", "$FP"]))
        elif ending == "head restart":
            self.command(port, "$RE 1")
        elif ending == "meter restart":
            self.command(port, "$RE 0")
        elif ending == "pull":
            self.w.step(f"card: pulled out during the log ({self.folder.pull_card(self.next_pull())})")
            self.pulled_since_start = True
        elif ending == "fill":
            self.w.step("card: filled during the log")
            self.folder.fill_card(0)
        else:
            self.w.step("log: left running")
            return
        time.sleep(2.0 * self.slow)
        self.check_box(self.snapshot("after the log's end"))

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
        if name == "a log":
            names = sorted(os.listdir(self.folder.file(logs))) if os.path.isdir(self.folder.file(logs)) else []
            if names and self.rng.random() < 0.7:
                return os.path.join(logs, self.rng.choice(names)), self.rng.choice(["cut", "garble", "grow", "empty"])
            # A folder where the next log would go.
            serial = SERIALS.get(self.head, "123456")
            return os.path.join(logs, f"{serial}_{len(names) + 1:02d}.txt"), "folder"
        return name, self.rng.choice(["cut", "grow", "garble", "empty", "folder", "link", "dangling", "remove"])

    def change_card_between_starts(self):
        if self.folder.card_is_tmpfs() or not self.folder.card_in():
            self.w.step("between starts: the card out" if self.folder.card_in() else "between starts: a card in")
            if self.folder.card_in():
                self.folder.pull_card(self.next_pull())
            else:
                self.folder.put_back_card()
            return
        if not self.can_mount:
            self.w.step(f"between starts: a small card: not taken: {NOT_TAKEN['a small card']}")
            return
        kilobytes = self.rng.choice([48, 64, 128, 256])
        self.w.step(f"between starts: a small card of {kilobytes} KiB in place of the card")
        self.folder.pull_card(self.next_pull())
        self.folder.mount_card(kilobytes)

    def next_pull(self):
        self.pulls += 1
        return self.pulls

    def step_host_ends(self):
        """The host ends the meter: switch-off after a delay, the board's reset, or exit."""
        kind = self.rng.choice(["sd", "reset", "exit"])
        port = self.port_for_command()
        if port is None:
            self.w.step(f"host ends the meter ({kind}): not taken, no port is open")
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

    # ------------------------------------------------------------------ ports

    def open_ports(self):
        self.close_ports()
        try:
            self.ports["rs232"] = open_port("rs232", self.folder.path)
        except OSError as error:
            self.w.fail("the meter's host ports are there once it is up", f"rs232: {error}")
        if self.usb_plugged:
            self.plug_usb()

    def plug_usb(self):
        try:
            self.ports["usb"] = open_port("usb", self.folder.path)
        except OSError as error:
            self.w.fail("the meter's host ports are there once it is up", f"usb: {error}")

    def close_ports(self):
        for port in self.ports.values():
            port.close()
        self.ports.clear()

    def port_for_command(self):
        names = sorted(self.ports)
        return self.ports[self.rng.choice(names)] if names else None

    def command(self, port, text, timeout=3.0):
        """Sends a command (a step of its own) and returns the reply's text or None."""
        self.w.step(f"{port_name(port)}: {text}")
        self.record(text)
        if port is None:
            return None
        try:
            answer = ask(port, text, timeout * self.slow)
        except OSError as error:
            self.w.note(f"cannot send: {error}")
            return None
        if answer.skipped:
            self.w.note(f"late replies: {answer.skipped[:3]}")
        self.w.note(f"reply {answer.text()!r} in {answer.seconds:.3f} s")
        return answer.text()

    def record(self, text):
        """What a command means for the promises that follow."""
        words = text.upper().split()
        head = words[0] if words else ""
        events = self.session.setdefault("events", [])
        events.append((time.monotonic(), text))
        if head == "$KF" and len(words) > 1:
            self.session["pc_control"] = words[1] == "3" or (self.session.get("pc_control") and words[1] != "2")
        if head == "$MZ" and len(words) > 1:
            self.session["head_off"] = words[1] == "280"
        if head in ("$RE",) and len(words) > 1 and words[1] == "1":
            self.session["head_off"] = False
        if head == "$HRPW" or head == "$WK":
            self.session["disturbed"] = True
        if text.startswith("$AZ") and text not in commands.HARMLESS_HEAD_COMMANDS:
            self.session["disturbed"] = True

    # ------------------------------------------------------------------ steps: keys

    def keys(self, lines, describe=None):
        self.w.step(describe or "keys: " + ", ".join(lines))
        self.meter.keys(lines)
        busy = 0.0
        for line in lines:
            words = line.split()
            if words[0] == "wait":
                busy += int(words[1]) / 1000
            else:
                busy += (int(words[1]) if len(words) > 1 else 100) / 1000 + 0.03
        self.keys_done_at = max(self.keys_done_at, time.monotonic()) + busy

    def step_keys(self):
        lines = []
        for _ in range(self.rng.choices([1, 2, 3, 5, 8], [30, 20, 20, 20, 10])[0]):
            key = self.rng.choices(KEYS, KEY_WEIGHTS)[0]
            lines.append(key if self.rng.random() < 0.8 else f"{key} {self.rng.randrange(20, 400)}")
            if self.rng.random() < 0.4:
                lines.append(f"wait {self.rng.randrange(0, 300)}")
        self.keys(lines)
        time.sleep(self.rng.uniform(0.05, 0.6))

    def step_long_key(self):
        key = self.rng.choices(KEYS, KEY_WEIGHTS)[0]
        self.keys([f"{key} {self.rng.randrange(600, 3000)}"])

    def step_pause(self):
        seconds = self.rng.choice([0.2, 0.5, 1.0, 2.0, 4.0])
        self.w.step(f"pause {seconds} s")
        time.sleep(seconds)

    def wait_keys_done(self):
        left = self.keys_done_at - time.monotonic()
        if left > 0:
            time.sleep(left)

    # ------------------------------------------------------------------ steps: host

    def step_query(self):
        port = self.port_for_command()
        text, pattern = commands.query(self.rng)
        self.w.step(f"{port_name(port)}: {text} (a query: answered within {commands.QUERY_TIME_LIMIT:.0f} s)")
        self.timed_query(port, text, pattern)

    def timed_query(self, port, text, pattern):
        if port is None:
            return None
        try:
            answer = ask(port, text, 3.0 * self.slow, accept=lambda line: pattern.match(line) is not None)
        except OSError as error:
            self.w.fail("every $ query is answered within 1 s", f"{text}: cannot send: {error}")
        self.w.note(f"reply {answer.text()!r} in {answer.seconds:.3f} s")
        if answer.line is None or answer.seconds > commands.QUERY_TIME_LIMIT:
            self.check_after_step()  # a meter that ended says why first
            self.w.fail("every $ query is answered within 1 s",
                        f"{text} on {port_name(port)}: " + (f"answered after {answer.seconds:.2f} s"
                                                            if answer.line is not None else
                                                            f"no answer in {answer.seconds:.1f} s")
                        + (f" (other replies: {answer.skipped[:4]})" if answer.skipped else ""))
        return answer.text()

    def step_command(self):
        port = self.port_for_command()
        self.command(port, commands.state_command(self.rng))

    def step_invalid(self):
        port = self.port_for_command()
        frame = commands.invalid_frame(self.rng, port_name(port) == "usb")
        self.w.step(f"{port_name(port)}: a frame that is no command: {frame[:40]!r}" + (
            f" ({len(frame)} bytes)" if len(frame) > 40 else ""))
        if port is None:
            return
        try:
            port.reader.drain()
            port.write(frame)
        except OSError as error:
            self.w.note(f"cannot send: {error}")
        time.sleep(0.2)

    def step_head_command(self):
        self.command(self.port_for_command(), commands.head_command(self.rng), timeout=6.0)

    def step_cable(self):
        if self.rng.random() < 0.15:
            self.w.step("rs232: the terminal closed and opened again")
            port = self.ports.pop("rs232", None)
            if port:
                port.close()
            self.ports["rs232"] = open_port("rs232", self.folder.path)
            return
        if self.usb_plugged:
            if self.rng.random() < 0.5:
                self.w.step("usb: a second host connects while the first is there (it is closed at once)")
                self.second_host()
                return
            self.w.step("usb: cable unplugged")
            port = self.ports.pop("usb", None)
            if port:
                port.close()
            self.usb_plugged = False
            return
        if self.rng.random() < 0.4:
            self.w.step("usb: a host plugs in for one query and unplugs")
            try:
                port = open_port("usb", self.folder.path)
            except OSError as error:
                self.w.fail("the meter's host ports are there once it is up", f"usb: {error}")
            text, pattern = commands.query(self.rng)
            self.w.step(f"usb (one query): {text}")
            try:
                self.timed_query(port, text, pattern)
            finally:
                port.close()
            return
        self.w.step("usb: cable plugged in")
        self.usb_plugged = True
        self.plug_usb()

    def second_host(self):
        try:
            port = open_port("usb", self.folder.path)
        except OSError as error:
            self.w.note(f"the second host could not connect: {error}")
            return
        try:
            closed = port.reader.closed.wait(2.0 * self.slow)
            self.w.check(closed, "one host at a time on USB: a second one is closed at once",
                         "a second host's connection stayed open while the first was connected")
        finally:
            port.close()

    def step_clock(self):
        port = self.port_for_command()
        text = commands.clock_command(self.rng)
        reply = self.command(port, text)
        if reply == "*" and text.startswith("$CD"):
            got = self.timed_query(port, "$QD", re.compile(rb"\*[0-9]{2}/[0-9]{2}/[0-9]{4}"))
            # Midnight may pass between the two; a minute of the day's end is left alone.
            if got and time.localtime().tm_hour * 60 + time.localtime().tm_min < 23 * 60 + 58:
                self.w.check(got[1:] == text.split()[1], "a date the host set reads back",
                             f"{text} answered '*', then $QD answered {got}")

    def step_host_screenshot(self):
        """The host's "DI" sequence: sizes, every slice, free."""
        port = self.ports.get("usb")
        self.w.step("usb: the host takes the screen ($DI 0, the slices, $DI -1)" if port else
                    "host screenshot: not taken, the USB cable is unplugged")
        if not port:
            return
        first = self.timed_query(port, "$DI 0", re.compile(rb"\* [0-9]+ [0-9]+ [0-9]+ [0-9]+"))
        fields = first.split()
        slices = (int(fields[2]) + 499) // 500
        for k in range(1, slices + 1):
            answer = ask(port, f"$DI {k}", 3.0 * self.slow, accept=lambda line: line[:1] == b"*" and len(line) > 400)
            self.w.check(answer.line is not None and answer.seconds <= commands.QUERY_TIME_LIMIT,
                         "every $ query is answered within 1 s",
                         f"$DI {k} of {slices}: {answer.text()!r:.40} after {answer.seconds:.2f} s")
        self.timed_query(port, "$DI -1", re.compile(rb"\* 0 0 0 500"))

    # ------------------------------------------------------------------ steps: the card

    def step_card(self):
        if self.pulled_since_start and self.folder.card_in():
            self.w.fail("the meter never makes the card's folder again once it is pulled out",
                        f"'{self.folder.card}' is there again since the walk pulled the card out, and only "
                        "the walk puts cards back")
        if not self.folder.card_in():
            self.w.step("card: put back")
            self.folder.put_back_card()
            self.pulled_since_start = False
            return
        choice = self.rng.choice(["pull", "fill", "fill", "empty"] if self.folder.card_is_tmpfs()
                                 else ["pull", "pull", "fill", "empty"])
        if choice == "pull":
            self.w.step(f"card: pulled out ({self.folder.pull_card(self.next_pull())})")
            self.pulled_since_start = self.up()
        elif not self.folder.card_is_tmpfs():
            reason = NOT_TAKEN["fill the card"] if not self.can_mount else "the card in is the run folder's own"
            self.w.step(f"card: {'fill' if choice == 'fill' else 'empty the filler'}: not taken: {reason}")
        elif choice == "fill":
            leave = self.rng.choice([0, 512, 4096, 30000])
            self.w.step(f"card: filled but for {leave} bytes")
            self.folder.fill_card(leave)
        else:
            self.w.step("card: the filler removed")
            self.folder.empty_filler()

    # ------------------------------------------------------------------ steps: probes and scenarios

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
        self.w.step("look at the screen")
        screen = self.snapshot("a look")
        self.w.note(f"screen: {screen.summary()[:300]}")
        self.check_box(screen)
        figures = exposure_figures(screen)
        if figures and figures.running and self.head == "photodiode":
            self.check_exposure_adds("seen running")

    def step_probe(self):
        """Keys still move the screen: the instrument settings, then Enter and Down; at least one
        of them changes it (Enter opens a row's editor or closes a box; Down moves the highlight,
        or the editor's value)."""
        port = self.ports.get("rs232") or self.port_for_command()
        self.w.step("probe: do keys still move the screen? ($KF 0, $KF 2, $MM 1, Enter, Down)")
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
        if any(fault in LASTING_FAULTS for fault in self.faults):
            why = f"the head has the lasting fault {self.faults[0]}"
        elif self.session.get("pc_control"):
            why = "the host holds the meter under remote control ($KF 3)"
        elif self.session.get("head_off"):
            why = "the host switched the head off ($MZ 280)"
        elif self.session.get("disturbed"):
            why = "the host sent the head or the board commands that may stop its stream"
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
                return
        self.w.fail("a running exposure or dose that offers Stop, with the head streaming, adds within a few seconds",
                    f"{context}: {first}, unchanged for {time.monotonic() - started:.0f} s")

    def step_exposure(self):
        """An exposure or dose (photodiode head) started, disturbed and stopped, with its promises
        checked at each turn."""
        if self.head != "photodiode":
            self.w.step(f"exposure: not taken, the head is a {self.head} head (only the photodiode has the exposure modes)")
            return
        port = self.port_for_command()
        mode = self.rng.choice(["4", "4", "10"])
        self.wait_keys_done()
        self.command(port, f"$MM {mode}")
        if self.rng.random() < 0.7:
            self.command(port, "$HC S")  # the head keeps its mode over a power cycle
        time.sleep(1.5 * self.slow)
        self.wait_keys_done()
        self.keys(["SoftKey1"], "exposure: Start (SoftKey1)")
        time.sleep(3.0)
        self.check_exposure_adds("3 s after Start")
        disturbance = self.rng.choices(["mz282", "mz282-new-host", "replug", "re1", "mz280-281", "stream", "none"],
                                       [2, 3, 1, 1, 1, 1, 1])[0]
        self.disturb(disturbance)
        time.sleep(3.0 * self.slow)
        self.check_exposure_adds(f"after {disturbance}")
        if self.rng.random() < 0.6:
            self.wait_keys_done()
            self.keys(["SoftKey1"], "exposure: Stop (SoftKey1)")
            time.sleep(1.0 * self.slow)
            self.check_stopped_keeps()

    def disturb(self, disturbance):
        port = self.port_for_command()
        if disturbance == "mz282":
            self.command(port, "$MZ 282")
        elif disturbance == "mz282-new-host":
            # A host that plugs in for the one command, as scripts/veltrix-host does.
            self.w.step("usb: cable unplugged; a host plugs in for $MZ 282")
            usb = self.ports.pop("usb", None)
            if usb:
                usb.close()
            self.usb_plugged = True
            self.plug_usb()
            self.command(self.ports["usb"], "$MZ 282")
        elif disturbance == "replug":
            self.w.step("usb: cable unplugged and plugged in again")
            usb = self.ports.pop("usb", None)
            if usb:
                usb.close()
            self.usb_plugged = True
            self.plug_usb()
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
        self.command(self.port_for_command(), "$MZ 282")
        time.sleep(4.0 * self.slow)
        after = exposure_figures(self.snapshot("a stopped run after $MZ 282"))
        if after and after.stopped:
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
        if self.head == "none":
            self.w.step("factors: not taken, there is no sensor to hold factors (--head none)")
            return
        port = self.port_for_command()
        self.wait_keys_done()
        self.command(port, "$MM 1")  # leaves any calibration screen, which would put its factor back
        if self.rng.random() < 0.6:
            overall, laser = self.rng.randrange(2, 20001), self.rng.randrange(2, 20001)
            writes = [f"$CQ 1 {overall}", f"$CQ 2 {laser}", "$HC C"]
            saved = ("$CQ 0", f"{overall / 10000:.4f} {laser / 10000:.4f}", 2)
        else:
            factor = self.rng.randrange(1, 20001)
            writes = [f"$RQ {factor}", "$HC R"]
            saved = ("$RQ 0", f"{factor / 10000:.4f}", 1)
        replies = [self.command(port, text, 6.0) for text in writes]
        if not all(reply and reply.startswith("*") for reply in replies):
            self.w.note("the head did not take the factors: nothing to read back")
            return
        self.saved_factors[self.head] = saved
        how = self.rng.choice(["head", "meter-term", "meter-kill"])
        if how == "head":
            self.command(port, "$MZ 282")
            time.sleep(4.0 * self.slow)
            self.check_factors("after $MZ 282")
            return
        # The same meter, head and run folder again, and nothing else in between.
        way = signal.SIGTERM if how == "meter-term" else signal.SIGKILL
        self.w.step(f"factors: restart with {describe_way(way)}")
        self.stop_with(way)
        self.check_logs_after_stop()
        self.start()
        if self.up():
            time.sleep(3.0 * self.slow)
            self.check_factors("after the restart")

    def check_factors(self, context):
        saved = self.saved_factors.pop(self.head, None)
        if not saved or not self.up() or self.faults:
            return
        query, expected, count = saved
        reply = self.command(self.port_for_command(), query, 6.0)
        if not reply or not reply.startswith("* "):
            self.w.note(f"factor check ({context}) does not apply: {query} answered {reply!r}")
            return
        self.w.check(" ".join(reply[2:].split()[:count]) == expected, "a factor the host saved reads back after a restart",
                     f"saved {expected}; {context} the head answers {query} with {reply}")

    # ------------------------------------------------------------------ checks

    def check_after_step(self):
        if not self.meter:
            return
        self.check_faults_on_output()
        status = self.meter.status()
        if status is not None and not self.meter.judged:
            self.judge_end(status)
            self.close_ports()
            return
        if self.up():
            self.sample_resources()

    def check_faults_on_output(self):
        lines = self.meter.new_fault_lines()
        if lines:
            self.w.fail("nothing on the meter's output from a sanitizer, the C++ runtime or a crashed thread",
                        "\n".join(lines[:6]) + "\n" + tail(self.meter.errors(), 25))

    def sample_resources(self):
        got = self.meter.resources()
        if not got:
            return
        age = time.monotonic() - self.meter.ready_at
        self.samples.append((age, got[0], got[1]))
        warm = [(rss, fds) for a, rss, fds in self.samples if a >= WARM_UP_SECONDS * self.slow]
        if len(warm) < 4:
            return
        rss0, fds0 = max(r for r, _ in warm[:3]), max(f for _, f in warm[:3])
        rss, fds = got
        self.w.check(rss <= rss0 + max(RSS_GROWTH_KB, rss0 // 2), "resident memory stays level after a warm-up",
                     f"{rss0} kB after the warm-up, {rss} kB after {age:.0f} s")
        self.w.check(fds <= fds0 + FD_GROWTH, "open descriptors stay level after a warm-up",
                     f"{fds0} after the warm-up, {fds} after {age:.0f} s: {sorted(self.fd_targets())[:20]}")

    def fd_targets(self):
        targets = []
        folder = f"/proc/{self.meter.pid}/fd"
        for name in os.listdir(folder):
            try:
                targets.append(os.readlink(os.path.join(folder, name)))
            except OSError:
                pass
        return targets

    def check_box(self, screen):
        """A "Log finished" box, its file's rows and its statistics block agree."""
        box = log_box(screen)
        if not box or not box.path or box.total is None:
            return
        key = (box.path, box.total, self.starts)
        if key in self.checked_boxes:
            return
        self.checked_boxes.add(key)
        name = box.path.split("\\")[-1]
        path = os.path.join(self.folder.card, LOG_FOLDER, name)
        if not os.path.isfile(path):
            pulled = [os.path.join(card, LOG_FOLDER, name) for card in self.folder.pulled]
            path = next((p for p in pulled if os.path.isfile(p)), None)
        if not path:
            self.w.note(f"log box {box}: its file is on a card that is gone")
            return
        log = read_log(path)
        self.w.note(f"log box {box}: {log.summary()}")
        self.w.check(log.whole(), "every line of a log is whole", log.summary())
        # A card pulled out takes no statistics block: its file keeps the rows that reached it.
        block_agrees = log.total == box.total or (box.reason in text_of("No log disk") and not log.total)
        self.w.check(log.rows == box.total and block_agrees,
                     "a log's box, file rows and statistics block agree",
                     f"the box says {box.total} readings ('{box.reason}'); {log.summary()}")

    def check_logs_after_stop(self):
        """Once the meter is down, every log on every card is whole, and a finished one's block
        counts its rows (a killed run's block still says 0). Logs the walk damaged itself are
        left out."""
        damaged = {os.path.basename(name) for name, _ in self.folder.damaged}
        for path in self.folder.log_files():
            if os.path.basename(path) in damaged:
                continue
            log = read_log(path)
            self.w.check(log.whole(), "every line of a log is whole", log.summary())
            if log.total:
                self.w.check(log.total == log.rows, "a log's statistics block counts its rows", log.summary())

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


# ---------------------------------------------------------------------- helpers

def port_name(port):
    if port is None:
        return "no port"
    return "usb" if port.__class__.__name__ == "UsbPort" else "rs232"


def describe_status(status):
    if status is None:
        return "none (still running)"
    if status < 0:
        return f"killed by signal {-status} ({signal.Signals(-status).name})"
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
