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
import signal
import time

from chaoslib.meter_disk import RunFolder, can_mount
from chaoslib.meter_hoststeps import MeterHostSteps
from chaoslib.meter_kinds import HEAD_WEIGHTS, HEADS, KEY_WEIGHTS, KEYS
from chaoslib.meter_logfile import read_log
from chaoslib.meter_scenarios import MeterScenarios
from chaoslib.meter_screen import ScreenReader, find_reader
from chaoslib.meter_starts import MeterStarts, tail

FIXED_SEEDS = [3, 8]

# Steps the walk cannot take, and why. Those it draws are logged as not taken, never skipped
# silently.
NOT_TAKEN = {
    "fill the card": "filling a card needs a small card of its own (a tmpfs), and this machine "
                     "does not let the walk mount one; the real disk is never filled",
    "a small card": "a small card is a tmpfs of its own, and this machine does not let the walk "
                    "mount one",
    # Never drawn: the host's EEPROM writes ($WK) leave out the word that holds it.
    "write the board's hardware type": "a board of another hardware type shows the wrong-hardware "
                                       "screen and stays there, which no key leaves",
}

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


class MeterModel(MeterStarts, MeterHostSteps, MeterScenarios):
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

    def run(self):
        self.head = self.rng.choices(HEADS, HEAD_WEIGHTS)[0]
        self.start(first=True)
        if self.up() and self.rng.random() < 0.5:
            self.menu_scenario()
        while self.w.more(reserve=5 + 3 * self.slow):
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
            (1, self.step_host_ends), (4, self.step_look), (1, self.step_second_meter),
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

