"""A calibration factor's Save the head refuses, as the meter's chaos walk drives it: the factor
the user entered on a procedure's screen, the head switched off by the host ($MZ 280) before
Save, then, once the meter has taken the head up again, the same entry on the screen and a Save
that stores it.

A mixin of chaoslib.meter's MeterModel.
"""

import re
import time

from chaoslib.meter_figures import HEADS as HEAD_PROFILES
from chaoslib.meter_texts import text_of

# The meter's line when it takes a head up (the head switched on again after the refusal).
TAKE_UP = "head switched on: identifying it"
# How long the refusal, the head's taking up and a Save may take (times the build's slowness).
REFUSAL_SECONDS = 6.0
TAKE_UP_SECONDS = 20.0
# A factor as its screen writes it: 0.0002 to 2.0000.
FACTOR = re.compile(r"[0-9]\.[0-9]{4}")


class MeterCalibration:
    def refused_save(self):
        """On a procedure's factor screen, the factor entered: Save with the head off is refused,
        and the entry outlives the refusal and the head's return, so the next Save stores it."""
        if not HEAD_PROFILES[self.state.head].power or self.state.faults:
            self.w.note("no refused Save: the head is no power head, or has a fault (its own refusals would "
                        "mingle with the walk's)")
            return
        entered = self.factor_on_screen(self.screen_within("the entered factor", self.factor_on_screen))
        if entered is None:
            self.w.note("no refused Save: the procedure opened shows no \"New factor:\"")
            return
        port = self.ports.get("rs232")
        take_ups = self.meter.all_output().count(TAKE_UP)
        self.command(port, "$MZ 280")
        self.state.start.disturbed = True
        self.keys(["SoftKey4"], f"calibration: Save (SoftKey4) of {entered} with the head switched off")
        refused = text_of("The new factor was not saved to the sensor.")
        screen = self.screen_within("the refused Save", lambda s: s.shows(*refused), REFUSAL_SECONDS)
        self.w.check(screen.shows(*refused), "a Save the head did not take says so",
                     f"Save of {entered} after $MZ 280: {screen.summary()[:300]}")
        self.wait_for_output(TAKE_UP, take_ups + 1, TAKE_UP_SECONDS)
        back = self.settled_screen("the head taken up again")
        self.w.check(self.factor_on_screen(back) == entered,
                     "a factor Save the head refused stays the user's entry, also once the head is back",
                     f"entered {entered}; after the refusal and the head's taking up \"New factor:\" shows "
                     f"{self.factor_on_screen(back)!r}: {back.summary()[:300]}")
        self.keys(["SoftKey4"], f"calibration: Save (SoftKey4) of {entered} with the head back")

        def stored(s):
            return self.factor_on_screen(s, "Cal. Factor:") == entered and not s.shows(*refused)

        saved = self.screen_within("the second Save", stored, REFUSAL_SECONDS)
        self.w.check(stored(saved), "the next Save, once the head is back, stores the factor the user entered",
                     f"entered {entered}, refused once, saved again: {saved.summary()[:300]}")

    def factor_on_screen(self, screen, label_text="New factor:"):
        """The factor right of its label (the stray marks the reader finds around are no factor)."""
        label = screen.find(*text_of(label_text))
        if label is None:
            return None
        beside = [t for t in screen.texts if abs(t.y - label.y) <= 2 and t.x > label.x and FACTOR.fullmatch(t.text)]
        return min(beside, key=lambda t: t.x).text if beside else None

    def wait_for_output(self, text, count, seconds):
        """Waits until the meter's output holds `text` `count` times; fails naming it when not."""
        deadline = time.monotonic() + seconds * self.slow
        while self.meter.all_output().count(text) < count:
            if time.monotonic() >= deadline:
                self.w.fail("a head the host switched off is taken up again after a refused Save",
                            f"the meter's output holds {text!r} {self.meter.all_output().count(text)} times, not "
                            f"{count}, {seconds * self.slow:.0f} s after the Save")
            time.sleep(0.25)
