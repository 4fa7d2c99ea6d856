"""The log display once its run has ended, as the meter's chaos walk judges it: the display stands
still on one reading, its last, so its number is a reading the head sent (the log's last row,
where the log keeps every reading), and Zoom shows a fifth of the scale around that same reading.

The figure is worked out from the walk's own readings (meter_figures): the number is one of them
written at the exponent of one of the head's ranges; the zoom's end labels are that reading less
and more a tenth of that range's full scale, written as the scale's labels are (the figure's
digits without trailing zeros, README "Measuring").

A mixin of chaoslib.meter's MeterModel.
"""

from chaoslib.meter_eeprom import SCREENS
from chaoslib.meter_figures import HEADS as HEAD_PROFILES
from chaoslib.meter_figures import exponent_of, format_number
from chaoslib.meter_logcheck import OVER_CELL, sample_texts
from chaoslib.meter_screen import READING_SIZE, log_box
from chaoslib.meter_texts import text_of
from chaoslib.meter_values import sent

# The scale's labels stand between the head's settings with the reading (at the top) and the log's
# status line ("Log 000:00:01 Readings: 30") under the scale.
SCALE_ROWS = (60, 195)
# The screen is this wide, its four soft keys' captions each over a quarter of it.
SCREEN_WIDTH = 320
SOFT_KEYS = 4


def scale_label(text):
    """A figure's digits as the scale writes them: no trailing zeros, no sign on a zero."""
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


class HeldReading:
    """A reading the ended display may hold, at the full scale it is written against."""

    def __init__(self, value, full_scale, unit):
        self.value, self.full_scale, self.unit = value, full_scale, unit

    def figures(self):
        return format_number(self.value, self.unit, exponent_of(self.full_scale))

    def zoom_labels(self):
        """The zoom's two end labels: each the texts it may read as (two where it lies on a half)."""
        return [{scale_label(text) for text, _ in format_number(self.value + side * self.full_scale / 10, self.unit,
                                                                   exponent_of(self.full_scale))}
                for side in (-1, 1)]

    def __repr__(self):
        return f"{self.value:.6g} {self.unit} on the {self.full_scale:g} {self.unit} scale"


class MeterHeld:
    def check_held_display(self, log, known):
        """Closes the "Log finished" box of a log the user or its limit ended, and judges the
        display beneath it: its number one reading, and Zoom around that one."""
        head = HEAD_PROFILES[self.state.head]
        if known is None or not known[1] or not log.rows:
            self.w.note("the ended display is not judged: the walk does not know the head's readings, or the log "
                        "kept none")
            return
        if head.own_scale:
            self.w.note("the ended display is not judged: the head writes its figure on a display scale of its own")
            return
        sampling, entries, factor = known
        if sampling.average:
            # A log of averages ends on a row that is an average, not a reading the head sent; the
            # display holds that row, which the log's own checks judge.
            self.w.note("the ended display is not judged: the log keeps averages, and the display holds its last "
                        "row")
            return
        last = log.rows[-1].value(self.positions(log))
        numbers = sorted({sent(entry, factor) for entry in entries if not isinstance(entry, str)})
        unit = head.unit_in(2)
        held = [HeldReading(value, scale, unit) for value in numbers for scale in head.full_scales]
        self.keys(["SoftKey1"], "log: OK (SoftKey1) closes the \"Log finished\" box")
        screen = self.screen_within("the ended log display", lambda s: log_box(s) is None and s.figure()[0])
        shown = screen.figure()
        self.w.check(log_box(screen) is None, "OK closes the \"Log finished\" box", screen.summary()[:300])
        matching = [reading for reading in held if shown in reading.figures()]
        self.w.check(matching, "the display of an ended log stands still on one reading: its number is one the "
                               "head sent",
                     f"it shows {shown[0]!r} {shown[1]!r}; the head sent {numbers[:8]} (written at one of the "
                     f"{self.state.head} head's ranges); {screen.summary()[:300]}")
        if shown[0] == "----":
            self.w.note(f"the ended display shows {shown}: no reading to zoom around")
        else:
            self.check_zoom_around(screen, shown, matching)
        if sampling.kind != "every" or last is None or last == OVER_CELL:
            self.w.note(f"the ended display's reading is not judged against the log's last row ({last!r}): the log "
                        f"keeps {sampling}")
            return
        self.w.check(any(last in sample_texts(reading.value) for reading in matching),
                     "the display of an ended log stands still on the run's last reading: the log's last row",
                     f"it shows {shown[0]!r} {shown[1]!r}, a reading of "
                     f"{sorted({r.value for r in matching})}; the log, which keeps every reading, ends on {last}")

    def check_zoom_around(self, screen, shown, matching):
        """Zoom on the ended display shows a fifth of the scale around the number it shows: the
        bar's scale is labelled at its two ends (the needle's gauge at round values between them,
        in a font too small to read surely: there the zoom is not judged)."""
        zoom = self.soft_key_of(screen, text_of("Zoom"))
        if zoom is None:
            self.w.note(f"the ended display shows {shown} ({matching[0]}); it offers no Zoom")
            return
        if self.state.settings.measurement_screen != SCREENS["bar graph"]:
            self.w.note(f"the ended display shows {shown} ({matching[0]}); its zoom is judged on the bar graph only")
            return
        self.keys([zoom], f"log: Zoom ({zoom}) on the ended display")

        def centred(reading, s):
            labels = {t.text for t in s.texts if SCALE_ROWS[0] < t.y < SCALE_ROWS[1] and t.size() <= READING_SIZE}
            return all(ends & labels for ends in reading.zoom_labels())

        zoomed = self.screen_within("the ended display zoomed", lambda s: any(centred(r, s) for r in matching))
        self.w.check(any(centred(r, zoomed) for r in matching),
                     "the display of an ended log stands still on one reading: Zoom shows a fifth of the scale "
                     "around the number it shows",
                     f"it shows {shown[0]!r} {shown[1]!r}, so the zoom's ends read "
                     + " or ".join(f"{sorted(r.zoom_labels()[0])} to {sorted(r.zoom_labels()[1])}" for r in matching)
                     + f"; the screen shows {zoomed.summary()[:300]}")
        self.w.note(f"the ended display holds {shown} and zooms around it ({matching[0]})")

    def soft_key_of(self, screen, captions):
        """The key ("SoftKey1" to "SoftKey4") under a caption, or None."""
        caption = next((t for t in screen.soft_keys() if t.text in captions), None)
        if caption is None:
            return None
        return f"SoftKey{1 + min(SOFT_KEYS - 1, caption.x * SOFT_KEYS // SCREEN_WIDTH)}"
