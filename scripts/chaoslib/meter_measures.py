"""The meter's figures checked against what the walk gave the head, and what the walk does right
after a start (the figures, a log, a menu screen).

The walk chose the head's values for the start (meter_values), sets the head's range and factors
through the host, and put the measurement screen in the EEPROM image with no function in force
(meter_plans). So it knows the figure every measurement screen must show, on every range and on
AUTO (meter_figures), and checks the screen against it.

A mixin of chaoslib.meter's MeterModel.
"""

import time

from chaoslib.meter_eeprom import SCREENS
from chaoslib.meter_figures import HEADS as HEAD_PROFILES
from chaoslib.meter_figures import DBM, expected_figure
from chaoslib.meter_kinds import LASTING_FAULTS
from chaoslib.meter_logs import NOT_MEASURING, REMOTE, LogPlan
from chaoslib.meter_starts import START_SECONDS
from chaoslib.meter_texts import text_of

# Why a figure or log check is not taken (one text a reason, for the counts).
NO_SETTINGS = "the walk did not set the measurement screen and functions for this start (or damaged the image)"
KEYS_PRESSED = "keys were pressed since the start (they may have set a function or another screen)"
VARYING = "the head's values vary (the figure is checked on a constant series)"
OWN_SCALE_FACTOR = ("a scale factor is in force on a head with a display scale of its own (the walk does not know "
                    "whether that scale follows the head's reading or the one shown)")
LASTING = "the head has a lasting fault"
COUNTED = ("the head has a counted fault: whether it takes the walk's settings depends on how many of its "
           "faulty answers the meter's own commands used up")
DISTURBED = "the host sent the board or the head commands that may stop its stream"

# How long a figure may take to show after the head's range or factors changed, and how long the
# walk watches it then (the over-range words flash: on for about a second, off for less).
FIGURE_SECONDS = 3
WATCH_SECONDS = 2.0


class FigureCheck:
    def __init__(self, rng):
        self.mode_share, self.range_share = rng.random(), rng.random()
        self.delivered = rng.random() < 0.5
        self.units = (rng.randrange(2, 20001), rng.randrange(2, 20001), rng.randrange(1, 20001))
        self.dbm = False

    def draw_dbm(self, rng):
        """Whether a head with a dBm display shows it: drawn after every other draw of its step."""
        self.dbm = rng.random() < 0.3


class AfterPlan:
    """What the walk does right after a start (the main menu's highlight is on its first item)."""

    def __init__(self, model):
        rng = model.rng
        self.kind = rng.choices(["none", "menu", "figures", "log"], [20, 20, 30, 30])[0]
        self.menu = model.draw_menu_scenario()
        self.figures = [FigureCheck(rng) for _ in range(rng.randrange(1, 5))]
        self.log = LogPlan(rng)
        # Drawn last, so that the draws before them stay those of the walks before them.
        self.menu.draw_refusal(rng)
        self.log.draw_settings_and_display(rng)
        for check in self.figures:
            check.draw_dbm(rng)


class MeterMeasures:
    def draw_after(self):
        return AfterPlan(self)

    def after_start(self, plan):
        after = plan.after
        if after.kind == "none":
            return
        what = f"after the start: {after.kind}"
        if self.down(what):
            return
        if after.kind == "menu":
            self.menu_scenario(after.menu)
        elif after.kind == "figures":
            self.figures(after.figures)
        else:
            self.log(after.log)

    # --- figures

    def step_figures(self):
        checks = [FigureCheck(self.rng) for _ in range(self.rng.randrange(1, 4))]
        for check in checks:
            check.draw_dbm(self.rng)
        if self.down("figures"):
            return
        self.figures(checks)

    def figures_not_applicable(self):
        head = HEAD_PROFILES[self.state.head]
        if not head.power:
            return NOT_MEASURING
        if self.state.settings is None:
            return NO_SETTINGS
        if self.state.start.keys:
            return KEYS_PRESSED
        if self.state.series is None or self.state.series.constant() is None:
            return VARYING
        if self.state.start.pc_control:
            return REMOTE
        if any(fault in LASTING_FAULTS for fault in self.state.faults):
            return LASTING
        if self.state.faults:
            return COUNTED
        if self.state.start.disturbed:
            return DISTURBED
        if head.own_scale and self.state.settings.scale() != 1.0:
            return OWN_SCALE_FACTOR
        return None

    def figures(self, checks):
        """The figure of the measurement screen for the walk's constant value, on the ranges and
        in the modes the walk chooses, with factors it sets."""
        why = self.figures_not_applicable()
        if why:
            self.w.not_taken("figures", why)
            return
        head = HEAD_PROFILES[self.state.head]
        entry = self.state.series.constant()
        port = self.ports.get("rs232")
        self.wait_keys_done()
        self.wait_started_up()
        for check in checks:
            modes = [2] + ([3] if 3 in head.modes else [])
            mode = modes[int(check.mode_share * len(modes))]
            # AUTO, the head's own choice and the one most used, for two checks in five; the fixed
            # ranges share the rest.
            fixed = [n for n in head.range_numbers() if n >= 0]
            automatic = -1 in head.range_numbers()
            if automatic and check.range_share < 0.4:
                selected = -1
            else:
                share = (check.range_share - 0.4) / 0.6 if automatic else check.range_share
                selected = fixed[min(len(fixed) - 1, int(share * len(fixed)))]
            # A reading of no power has no logarithm: the walk shows such a one on a range.
            if check.dbm and DBM in head.range_numbers() and (isinstance(entry, str) or entry > 0):
                selected = DBM
            overall, laser, response = self.factor_units(head, check.delivered, check.units)
            commands = [f"$MM {mode}", f"$CQ 1 {overall}", f"$CQ 2 {laser}"]
            commands += [f"$RQ {response}"] if head.response is not None else []
            commands += [f"$WN {selected}"]
            self.w.step(f"figures: the head sees {entry}; mode {mode}, range {selected}, factors "
                        f"{overall} {laser}" + (f" {response}" if head.response is not None else ""))
            if not self.head_takes(port, commands):
                return
            factor = head.reading_factor(overall / 10000, laser / 10000,
                                         response / 10000 if head.response is not None else None, mode)
            expected = expected_figure(head, selected, mode, entry, factor, self.state.settings.scale())
            self.check_figure(expected, self.state.settings.measurement_screen == SCREENS["pass/fail"])
        if any(check.dbm for check in checks) and DBM in head.range_numbers():
            # The head keeps its range over a restart, and a log in dBm would store decibels: the
            # walk's later logs expect watts.
            self.head_takes(port, [f"$WN {head.selected}"])

    def wait_started_up(self):
        """Waits until the meter has left its start-up screen (it has taken the head up, or given
        it up), as a host that drives it waits."""
        deadline = time.monotonic() + 2 * START_SECONDS * self.slow
        while time.monotonic() < deadline:
            screen = self.snapshot("the start-up screen")
            if not screen.shows(*text_of("Laser power and energy meter")) and screen.soft_keys():
                return
            time.sleep(0.25)
        self.w.note("the meter still shows its start-up screen: " + screen.summary()[:200])

    def factor_units(self, head, delivered, units):
        if delivered:
            return (round(head.overall * 10000), round(head.laser * 10000),
                    round(head.response * 10000) if head.response is not None else None)
        return units

    def head_takes(self, port, commands):
        """Sends commands the head takes (a known answer: each is one it has); with a counted
        fault of the head a refusal ends the check instead."""
        for text in commands:
            reply = self.command(port, text, 6.0)
            if reply is not None and reply.startswith("*"):
                continue
            if self.state.faults:
                self.w.note(f"the head with its fault {self.state.faults[0]} did not take {text}: the check ends here")
                return False
            self.w.fail("the head takes the settings and factors it has, through the host",
                        f"{text} answered {reply!r}")
        return True

    def check_figure(self, expected, pass_fail):
        """The screen shows the expected figure within a bound, and keeps it while the walk
        watches; the over-range word it must show flashes at least once then, and no other word
        shows."""
        self.w.note(f"expected figure: {expected!r}")
        deadline = time.monotonic() + FIGURE_SECONDS * self.slow
        shown = None
        while True:
            screen = self.snapshot("the figure")
            shown = screen.figure()
            if shown in expected.texts:
                break
            if time.monotonic() > deadline:
                self.w.fail("the measurement screen shows the true value formatted at the range the head is on",
                            f"expected {expected!r}; the screen shows {shown[0]!r} {shown[1]!r} after "
                            f"{FIGURE_SECONDS * self.slow:.0f} s: {screen.summary()[:300]}")
            time.sleep(0.25)
        seen = set()
        wanted = set(text_of(expected.status)) if expected.status and not pass_fail else set()
        # The words flash on the display's own clock: the watch is real time, with room for a slow
        # build's pictures. A word the figure owes may come later than its digits (a range the host
        # chose takes a while on a slow build): the watch goes on for it within the figure's bound.
        watch = time.monotonic() + WATCH_SECONDS + 0.5 * self.slow
        owed_by = time.monotonic() + FIGURE_SECONDS * self.slow
        while time.monotonic() < watch or (wanted and not seen & wanted and time.monotonic() < owed_by):
            screen = self.snapshot("the figure")
            self.w.check(screen.figure() in expected.texts,
                         "the measurement screen shows the true value formatted at the range the head is on",
                         f"expected {expected!r}; it showed it, then {screen.figure()}: {screen.summary()[:300]}")
            seen |= screen.statuses()
            time.sleep(0.2)
        if pass_fail:
            # The pass/fail screen's word is the verdict against its limits.
            self.w.note(f"figure {shown} as expected (the pass/fail screen's words are its verdict)")
            return
        self.w.check(seen <= wanted and (not wanted or seen & wanted),
                     "a reading over the range's full scale shows OVER, a status word the head sends shows as "
                     "that word, and no other reading shows either",
                     f"expected {expected!r}; over {WATCH_SECONDS + 0.5 * self.slow:.1f} s (up to "
                     f"{FIGURE_SECONDS * self.slow:.0f} s for a word it owes) the screen showed the words "
                     f"{sorted(seen) or 'none'}")
        self.w.note(f"figure {shown} and words {sorted(seen) or 'none'} as expected")
