"""The log settings' Count editor, as the meter's chaos walk drives it before a log's Start: the
count the walk put in the EEPROM image, its digits stepped one way only, and the count the row
shows then judged against that one way and the count's ends (1 to 1000000 readings).

A mixin of chaoslib.meter's MeterModel.
"""

from dataclasses import replace

from chaoslib.meter_texts import text_of

FEWEST, MOST = 1, 1000000
# How long the editor may take to open and to close (times the build's slowness).
EDITOR_SECONDS = 4.0


class CountEdit:
    """Keys drawn for the Count editor: moves and steps of one direction (the cursor starts on
    the millions, where a count under a million has a 0)."""

    def __init__(self, rng):
        self.wanted = rng.random() < 0.6
        self.direction = rng.choice(["Down", "Down", "Up"])
        # A step presses the direction's key a few times on one digit: enough to take it to its
        # end, and past it.
        self.moves = [(rng.choice(["Left", "Right", "step", "step"]), rng.randrange(1, 10))
                      for _ in range(rng.randrange(1, 8))]

    def keys(self, direction):
        keys = []
        for move, times in self.moves:
            keys += [direction] * times if move == "step" else [move]
        return keys


class MeterLogSettings:
    def edit_log_count(self, edit, long_log_allowed):
        """On the log settings of a log at a number of readings: opens the Count editor, steps
        its digits as drawn and sets the count with Enter. The walk's settings then hold the
        count the row shows, once it is judged."""
        before = self.state.settings.log_point_count
        # A count stepped up may reach a million readings: only a log the walk ends itself may.
        direction = edit.direction if long_log_allowed else "Down"
        keys = edit.keys(direction)
        self.keys(["SoftKey3"], "log settings: Count (SoftKey3)")
        editor = self.screen_within("the Count editor", lambda s: s.shows(*text_of("Number of readings")),
                                    EDITOR_SECONDS)
        if not editor.shows(*text_of("Number of readings")):
            self.w.fail("the log settings' Count opens the count's editor",
                        f"no \"Number of readings\" {EDITOR_SECONDS * self.slow:.0f} s after Count: "
                        + editor.summary()[:300])
        self.keys(keys + ["Enter"], f"Count editor on {before}: {', '.join(keys)}, Enter")
        self.wait_keys_done()
        screen = self.screen_within("the log settings after Enter", lambda s: self.count_row(s) is not None
                                      and not s.shows(*text_of("Number of readings")),
                                      EDITOR_SECONDS)
        shown = self.count_row(screen)
        self.w.check(shown is not None, "Enter in the Count editor sets the count and shows it on its row",
                     f"{', '.join(keys)}, Enter on {before}: the screen shows {screen.summary()[:300]}")
        low, high = (FEWEST, before) if direction == "Down" else (before, MOST)
        self.w.check(low <= shown <= high,
                     f"the Count editor's {direction} never {'raises' if direction == 'Down' else 'lowers'} the "
                     f"count, and its digits stop at {FEWEST} and {MOST} readings",
                     f"{', '.join(keys)} on {before} readings set {shown}, not {low} to {high}")
        self.w.note(f"the Count editor set {shown} readings (from {before}, {direction} only)")
        self.state.settings = replace(self.state.settings, log_point_count=shown)

    def count_row(self, screen):
        """The count the log settings' "Readings:" row shows, or None."""
        label = screen.find(*text_of("Readings:"))
        value = screen.value_beside(label) if label else None
        return int(value.text) if value and value.text.isdigit() else None
