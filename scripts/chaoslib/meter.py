"""The meter's chaos model (see scripts/chaos).

The walk drives the meter headless in a run folder of its own (keys on standard input, the
screen saved on SIGUSR2), as a user, a host, the measuring head and the operating system can:

- keys, short and long, in bursts and pauses; host commands on the USB socket and the RS232
  terminal, valid and invalid, weighted to those that change state; the USB cable unplugged and
  plugged in, and hosts that connect for one command; EEPROM words written and read back;
- the simulated head: each head kind, its faults, its power switched by the host, and the values
  it measures, which the walk chooses for every start (constants, lists with status words,
  bursts, ramps, or the head's own noise);
- the machine's time zone at every start (far east and west, half hours, daylight saving time
  beginning or ending seconds after the start), and the clock set by the host, also toward its
  last minute (12/31/2070 23:59);
- scenarios after a start, with settings the walk put in the EEPROM image: the figures of the
  measurement screens on every range and on AUTO, with factors the walk sets; a log with a known
  stop (by hand, after a time, at a count) ended in each way a log ends; an exposure or dose
  disturbed; calibration factors saved and read back; other menu screens;
- the card pulled, put back, and (on a small tmpfs card of its own) full;
- kill -9, SIGTERM, SIGINT (once or twice), the host's reset, switch-off and exit at random
  moments, then a start on the same run folder, often with its files damaged, replaced by
  folders or links, its host ports' names taken by plain files, or its lock file replaced by a
  link, a link to nothing, a read-only or immutable file, or a folder.

After every step it checks what the meter promises (each failure names its invariant), against
what the walk gave it wherever it can (meter_figures, meter_logcheck, meter_clock, meter_eeprom);
where the program's own output is the only witness, the check says so.

Replay: every step and every value is drawn before the step is taken, whatever the meter
answered; a drawn step that cannot be taken now is logged as not taken, with its reason.
"""

import os
import signal
import time

from chaoslib.meter_calibration import MeterCalibration
from chaoslib.meter_clock import ClockModel
from chaoslib.meter_damage import MeterDamage
from chaoslib.meter_disk import PrivilegeRefused, RunFolder, can_mount
from chaoslib.meter_eeprom import EepromModel
from chaoslib.meter_held import MeterHeld
from chaoslib.meter_hoststeps import MeterHostSteps
from chaoslib.meter_kinds import KEY_WEIGHTS, KEYS
from chaoslib.meter_logfile import read_log
from chaoslib.meter_logsettings import MeterLogSettings
from chaoslib.meter_logs import MeterLogs
from chaoslib.meter_measures import MeterMeasures
from chaoslib.meter_program import QUARANTINE_MB
from chaoslib.meter_plans import MeterPlans
from chaoslib.meter_scenarios import MeterScenarios
from chaoslib.meter_screen import ScreenReader, find_reader
from chaoslib.meter_starts import MeterStarts, tail
from chaoslib.meter_state import MeterRecord
from chaoslib.walk import NO_MOUNT, sanitized

# Each finds, on the programs before this round's mends, one of the faults users found: AUTO formatted
# at the highest range (108), a timed log ended by an over-range first reading (1079), a deviation
# above 0 for equal readings (211), the clock moved by the machine's time zone (124), a start hung by
# a lock file that is a link (136). And, on the programs before the next round's mends, each right
# after its first start: an ended log's display whose number is off its zoomed scale (16435), a factor
# Save the head refused that put the user's factor back (101), a Count editor whose Down raised the
# count past its end (1351).
FIXED_SEEDS = [108, 1079, 211, 124, 136, 16435, 101, 1351]

# Why a drawn step is not taken: each reason one text, so that the walk can count them.
DOWN = "the meter is not running"
NO_SMALL_CARD = "the card in is the run folder's own (a small tmpfs card comes between starts)"

# A sanitized build runs a few times slower than the release: every bound of the walk is scaled
# by how slow the build is (at least this for a sanitized one, more when its first start shows
# the machine slower still).
SANITIZED_SLOWNESS = 2.0
RELEASE_START_SECONDS = 0.6

# Memory: a start is judged once the walk has taken this many steps since it, against what it
# held then; and the walk judges the growth of all its starts together, as a leak that the walk's
# restarts cut into pieces still adds up: on average a start may grow by a little (the
# allocator's own swings), one by more now and then, but not every start by much. The warm-up is
# counted in steps, not seconds: what a start allocates once (the screens and logs its first
# steps open) then falls before the baseline on a loaded machine as on an idle one.
WARM_UP_STEPS = 5
RSS_GROWTH_KB = 4 * 1024
WALK_RSS_GROWTH_KB = 4 * 1024
WALK_RSS_GROWTH_PER_START_KB = 512
FD_GROWTH = 24


def walk(w):
    model = MeterModel(w)
    try:
        model.run()
    finally:
        model.close()


class MeterModel(MeterPlans, MeterStarts, MeterDamage, MeterHostSteps, MeterScenarios, MeterMeasures, MeterLogs,
                 MeterLogSettings, MeterHeld, MeterCalibration):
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
        self.slow = SANITIZED_SLOWNESS if sanitized(w.binary) else 1.0
        # What a sanitized meter's quarantine fills in each start is freed memory the sanitizer
        # holds back, not the meter's: a start's growth counts beyond it. The quarantined blocks
        # take their red zones and the sanitizer's bookkeeping beside them, and its allocator
        # keeps spare pages in each size class it used: twice the quarantine's own size.
        self.quarantine_kb = 2 * QUARANTINE_MB * 1024 if sanitized(w.binary) else 0
        w.note(f"screen reader {reader}; small cards (tmpfs) {'can' if self.can_mount else 'cannot'} be mounted; "
               f"bounds scaled by {self.slow:.1f} until the first start")
        self.meter = None
        self.ports = {}
        # What the walk gave the meter and did since its start: decides which steps and promises apply.
        self.state = MeterRecord()
        self.eeprom = EepromModel()
        self.clock = ClockModel()
        self.keys_done_at = 0.0
        self.samples = []  # (seconds since the start was up, steps since it, resident kB, descriptors)
        self.start_step = 0  # the walk's step count when the current start was made
        self.walk_growth_kb = 0
        self.judged_starts = 0

    def run(self):
        # The first start is a draw of its own too: what it does, however the meter answered,
        # is one step.
        with self.w.draw() as rng:
            self.rng = rng
            self.first_start(self.draw_start_plan(first=True))
        while self.w.more(reserve=5 + 3 * self.slow):
            with self.w.draw() as rng:
                self.rng = rng
                self.draw_step()()
                self.check_after_step()
        self.w.step("end of the walk: SIGTERM, then the last checks")
        self.stop_with(signal.SIGTERM)
        self.check_logs_after_stop()

    def close(self):
        if self.meter:
            self.meter.kill()
        self.close_ports()
        self.reader.close()
        self.folder.release()

    def draw_step(self):
        steps = [
            (18, self.step_keys), (4, self.step_long_key), (3, self.step_pause),
            (12, self.step_query), (14, self.step_command), (4, self.step_invalid),
            (3, self.step_head_command), (4, self.step_cable), (3, self.step_clock),
            (4, self.step_card), (2, self.step_host_screenshot), (6, self.step_probe),
            (6, self.step_exposure), (3, self.step_factors), (5, self.step_restart),
            (1, self.step_host_ends), (4, self.step_look), (1, self.step_second_meter),
            (3, self.step_eeprom), (4, self.step_figures),
        ]
        return self.rng.choices([s for _, s in steps], [weight for weight, _ in steps])[0]

    def up(self):
        """Whether the walk's record says the meter runs: it saw this start come up and has not
        ended it since. Never the live process: a meter that ended on its own is found by the
        checks after the step, whatever step was drawn, and a step drawn then is taken all the
        same (what it sends goes nowhere)."""
        return self.state.start.running

    def down(self, what):
        """True (after logging the step as not taken) when the walk's record says the meter is
        not running."""
        if self.up():
            return False
        self.w.not_taken(what, DOWN)
        return True

    def keys(self, lines, describe=None):
        self.w.step(describe or "keys: " + ", ".join(lines))
        # Keys may change what the walk set up: the clock (the date editor), the functions, the
        # measurement screen.
        self.state.start.keys = True
        self.clock.forget("keys may have set the clock (the date editor) since the host set it")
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
            held = self.rng.randrange(20, 400)
            lines.append(key if self.rng.random() < 0.8 else f"{key} {held}")
            pause = self.rng.randrange(0, 300)
            if self.rng.random() < 0.4:
                lines.append(f"wait {pause}")
        settle = self.rng.uniform(0.05, 0.6)
        if self.down("keys"):
            return
        self.keys(lines)
        time.sleep(settle)

    def step_long_key(self):
        key = self.rng.choices(KEYS, KEY_WEIGHTS)[0]
        held = self.rng.randrange(600, 3000)
        if self.down(f"long key {key}"):
            return
        self.keys([f"{key} {held}"])

    def step_pause(self):
        seconds = self.rng.choice([0.2, 0.5, 1.0, 2.0, 4.0])
        self.w.step(f"pause {seconds} s")
        time.sleep(seconds)

    def wait_keys_done(self):
        left = self.keys_done_at - time.monotonic()
        if left > 0:
            time.sleep(left)

    def step_card(self):
        choice = self.rng.choice(["pull", "pull", "fill", "empty"])
        leave = self.rng.choice([0, 512, 4096, 30000])
        if self.state.start.card_pulled and self.folder.card_in():
            self.w.fail("the meter never makes the card's folder again once it is pulled out",
                        f"'{self.folder.card}' is there again since the walk pulled the card out, and only "
                        "the walk puts cards back")
        if not self.folder.card_in():
            self.w.step("card: put back")
            self.folder.put_back_card()
            self.state.start.card_pulled = False
            return
        if choice == "pull":
            self.w.step(f"card: pulled out ({self.folder.pull_card(self.next_pull())})")
            self.state.start.card_pulled = self.state.start.running
        elif not self.folder.card_is_tmpfs():
            self.w.not_taken(f"card: {'fill' if choice == 'fill' else 'empty the filler'}", NO_SMALL_CARD)
        elif choice == "fill":
            self.w.step(f"card: filled but for {leave} bytes")
            self.folder.fill_card(leave)
        else:
            self.w.step("card: the filler removed")
            self.folder.empty_filler()

    def next_pull(self):
        self.state.pulls += 1
        return self.state.pulls

    def change_card_between_starts(self, kilobytes):
        if self.folder.card_is_tmpfs() or not self.folder.card_in():
            self.w.step("between starts: the card out" if self.folder.card_in() else "between starts: a card in")
            if self.folder.card_in():
                self.folder.pull_card(self.next_pull())
            else:
                self.folder.put_back_card()
            return
        what = f"between starts: a small card of {kilobytes} KiB in place of the card"
        if not self.can_mount:
            self.w.cannot(what, NO_MOUNT, "the machine refused to mount a tmpfs (tried at the walk's start)")
            return
        self.w.step(what)
        self.folder.pull_card(self.next_pull())
        try:
            self.folder.mount_card(kilobytes)
        except PrivilegeRefused as refusal:
            self.w.cannot(what, NO_MOUNT, str(refusal))

    # --- what every step is checked for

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
        """Resident memory and open descriptors: each start against what it held once warm, and
        the growth of all starts of the walk together."""
        got = self.meter.resources()
        if not got:
            return
        age = time.monotonic() - self.meter.ready_at
        self.samples.append((age, self.w.steps - self.start_step, got[0], got[1]))
        warm = [(rss, fds) for _, steps, rss, fds in self.samples if steps >= WARM_UP_STEPS]
        if len(warm) < 2:
            return
        base = warm[:min(3, len(warm) - 1)]
        rss0, fds0 = max(r for r, _ in base), max(f for _, f in base)
        rss, fds = got
        self.w.check(rss <= rss0 + RSS_GROWTH_KB + self.quarantine_kb, "resident memory stays level after a warm-up",
                     f"{rss0} kB after the warm-up, {rss} kB after {age:.0f} s"
                     + (f" (beside the sanitizer's {self.quarantine_kb} kB quarantine)" if self.quarantine_kb else ""))
        bound = WALK_RSS_GROWTH_KB + WALK_RSS_GROWTH_PER_START_KB * (self.judged_starts + 1)
        self.w.check(self.walk_growth_kb + self.growth_kb(rss - rss0) <= bound,
                     "resident memory stays level over the whole walk (the growth of every start, added up)",
                     f"the {self.judged_starts} starts before this one grew by {self.walk_growth_kb} kB in all after "
                     f"their warm-up, this one by {self.growth_kb(rss - rss0)} kB ({rss0} kB to {rss} kB"
                     + (f", less the sanitizer's {self.quarantine_kb} kB quarantine" if self.quarantine_kb else "")
                     + f"); the walk allows {bound} kB")
        self.w.check(fds <= fds0 + FD_GROWTH, "open descriptors stay level after a warm-up",
                     f"{fds0} after the warm-up, {fds} after {age:.0f} s: {sorted(self.fd_targets())[:20]}")

    def growth_kb(self, grown):
        """A start's growth after its warm-up that counts toward the walk's."""
        return max(0, grown - self.quarantine_kb)

    def end_of_samples(self):
        """A start ends: its growth after the warm-up counts toward the walk's; a start too short
        to judge is said to be."""
        warm = [rss for _, steps, rss, _ in self.samples if steps >= WARM_UP_STEPS]
        if len(warm) >= 2:
            self.walk_growth_kb += self.growth_kb(warm[-1] - max(warm[:min(3, len(warm) - 1)]))
            self.judged_starts += 1
        else:
            ran = self.samples[-1][1] if self.samples else 0
            self.w.unjudged("resident memory and descriptors stay level after a warm-up",
                            f"start #{self.state.starts} lasted {ran} step(s), {len(warm)} sample(s) after its warm-up of "
                            f"{WARM_UP_STEPS} steps: two are needed")
        self.samples = []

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
                self.w.check(log.total == len(log.rows), "a log's statistics block counts its rows", log.summary())
