"""The figures the meter must show, worked out by the chaos walk from what it gave the head.

The rule is the meter's display formatting as the README ("Measuring") states it: a reading is
four significant digits at a display exponent, with the SI prefix of the multiple of three at or
below that exponent and 3, 2 or 1 digits after the point; a reading too large for four digits
there is "----". A live reading is formatted at the exponent of the full scale of the range the
head is on (on AUTO: the range the head reports in use, the most sensitive one that holds the
reading), and shows OVER above the full scale of that range (on AUTO: of the highest range). On a
range chosen by hand the pyroelectric power head has a display scale of its own, 3 × 10^n, that
rises as soon as a reading reaches it and falls below 90 % of the lower one: its figure is written
at that scale's exponent and is never over range. The statistics of a log are formatted at each
value's own exponent.

The heads' ranges and factors are the simulated heads' profiles (sim/head/HeadProfile.cpp), which
the walk knows as the hardware it plugs in.
"""

import math
import re

# The prefix of each multiple of three of the display exponents -15 to 14.
PREFIXES = {-15: "f", -12: "p", -9: "n", -6: "µ", -3: "m", 0: "", 3: "k", 6: "M", 9: "G", 12: "T"}
READING_PREFIXES = {"T": 12, "G": 9, "M": 6, "k": 3, "K": 3, "": 0, "m": -3, "u": -6, "µ": -6, "n": -9,
                    "p": -12, "f": -15}
# How close to a half a scaled value may come before the fourth digit may go either way (the
# rounding of an exact half is the implementer's).
TIE = 1e-6


class Head:
    """A simulated head as the walk knows it: its ranges (highest first, with their full scales),
    whether it ranges automatically (AUTO is range -1, the dBm display -2), its unit, its
    measuring modes and the factors it was delivered with."""

    def __init__(self, name, ranges, automatic, selected, unit, modes, mode, overall=1.0, laser=1.0,
                 response=None, power=True, own_scale=False, positions=False):
        self.name = name
        self.positions = positions  # each reading it streams carries the beam's position, in every mode
        self.own_scale = own_scale  # on a fixed range the display scale follows the readings
        self.ranges = ranges
        self.full_scales = [parse_prefixed(text)[0] for text in ranges]
        self.automatic = automatic  # "none", "auto" or "dbm"
        self.selected = selected
        self.unit = unit
        self.modes = modes
        self.mode = mode
        self.overall, self.laser, self.response = overall, laser, response
        self.power = power  # a power head: the meter measures with it

    def range_numbers(self):
        lowest = {"none": 0, "auto": -1, "dbm": -2}[self.automatic]
        return list(range(lowest, len(self.ranges)))

    def range_in_use(self, selected, value):
        """The range the head is on: a fixed one, or on AUTO the most sensitive one that holds the
        value (the highest when none does)."""
        if selected >= 0:
            return selected
        best = 0
        for number, full_scale in enumerate(self.full_scales):
            if abs(value) <= full_scale:
                best = number
        return best

    def unit_in(self, mode):
        """The unit the head reports: J in the energy modes of a power head."""
        return "J" if mode in (3, 4, 10) and self.unit == "W" else self.unit

    def reading_factor(self, overall, laser, response, mode):
        """What the head's factors make of what its sensor sees (1 with the factors delivered)."""
        factor = (overall / self.overall) * (laser / self.laser)
        if mode not in (3, 4, 10) and self.response is not None and response is not None:
            factor *= response / self.response
        return factor


def parse_prefixed(text):
    """A number with an SI prefix and its unit: "300mW" is (0.3, "W")."""
    match = re.fullmatch(r"\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)(.*)", text)
    if not match:
        return None, text
    number, rest = float(match.group(1)), match.group(2)
    if len(rest) > 1 and rest[0] in READING_PREFIXES:
        return number * 10.0 ** READING_PREFIXES[rest[0]], rest[1:]
    return number, rest


def mantissa_exponent(value):
    """The first four significant digits of |value| as a signed integer, and the decimal exponent
    of the leading digit; (0, 0) for 0 and for values with no digits."""
    if value == 0 or not math.isfinite(value):
        return 0, 0
    digits, exponent = f"{abs(value):.3e}".split("e")
    mantissa = int(digits.replace(".", ""))
    return (-mantissa if value < 0 else mantissa), int(exponent)


def exponent_of(value):
    return mantissa_exponent(value)[1]


def format_number(value, unit, exponent):
    """The texts a value may be shown as at a display exponent: (value text, unit text) pairs, one,
    or two where the value lies on a half of its last digit."""
    if exponent < -15:
        return [("0.000", "f" + unit)]
    if exponent > 14:
        return [("----", "T" + unit)]
    prefix = PREFIXES[exponent - exponent % 3] + unit
    if math.isnan(value):
        return [("", prefix)]
    if math.isinf(value):
        return [("----", prefix)]
    scaled = abs(value) * 10.0 ** (3 - exponent)
    after_point = 3 - exponent % 3
    nearest = math.floor(scaled + 0.5)
    candidates = {nearest}
    if abs(scaled - math.floor(scaled) - 0.5) < TIE * max(1.0, scaled):
        candidates |= {math.floor(scaled), math.floor(scaled) + 1}
    texts = []
    for n in sorted(candidates):
        text = ("----" if n > 9999 else digits_text(n, after_point, value < 0 and n != 0), prefix)
        if text not in texts:
            texts.append(text)
    return texts


def digits_text(n, after_point, negative):
    text = ""
    k = after_point
    while n != 0 or k >= 0:
        if k == 0:
            text = "." + text
        text = str(n % 10) + text
        n //= 10
        k -= 1
    return ("-" if negative else "") + text


def format_auto(value, unit):
    """At the value's own exponent (the statistics of a log)."""
    return format_number(value, unit, 0 if math.isnan(value) else max(-16, exponent_of(value)))


class Figure:
    """What a measurement screen must show for a reading: the texts the figure may read as, its
    unit text, and the status word (OVER, Over, over, SAT) or None."""

    def __init__(self, texts, status, why):
        self.texts = texts  # [(value text, unit text)]
        self.status = status
        self.why = why

    def __repr__(self):
        shown = " or ".join(f"{v} {u}" for v, u in self.texts)
        return shown + (f" and {self.status}" if self.status else "") + f" ({self.why})"


# Status words the head may send in place of a reading, and what the screens show for each.
STATUS_WORDS = {"Over": "Over", "over": "over", "SAT": "SAT"}


def expected_figure(head, selected, mode, entry, factor, scale=1.0):
    """The figure of a live reading on the plain measurement screens, with no function in force
    but the scale factor `scale`.

    `entry` is what the head's sensor sees: a number, or a status word; `factor` what the head's
    factors make of it. The head sends the product to six significant digits; the meter shows it
    times the scale factor, at the exponent of the range's full scale times it. Whether a reading
    is over range is the head's reading against the range's own full scale (a scale factor is
    positive, so the two agree)."""
    unit = head.unit_in(mode)
    if isinstance(entry, str):
        # No number and no unit: the word stands for the reading.
        return Figure([("", "")], STATUS_WORDS[entry], f"the head sends '{entry}'")
    value = float(f"{entry * factor:.5E}")
    if selected == DBM:
        return dbm_figure(value * scale, f"{value:.6g} {unit} in dBm" + (f", times the scale factor {scale!r}"
                                                                          if scale != 1.0 else ""))
    if head.own_scale and selected >= 0:
        # The scale the last readings left: it rises at 3000 of the value's four digits and falls
        # below 2700, so one value may stand under either of two exponents.
        mantissa, exponent = mantissa_exponent(value)
        exponents = {exponent + (1 if abs(mantissa) >= limit else 0) for limit in (3000, 2700)}
        texts = [text for e in sorted(exponents) for text in format_number(value, unit, max(-15, min(14, e)))]
        return Figure(texts, None, f"{value:.6g} {unit} on range {head.ranges[selected]}, on the head's own "
                                   f"display scale")
    in_use = head.range_in_use(selected, value)
    full_scale = head.full_scales[in_use]
    shown = value * scale
    scaled = f", times the scale factor {scale!r}" if scale != 1.0 else ""
    # Over range above the full scale of the range in use; on AUTO the highest range is the one
    # in use for every reading it cannot hold.
    over_scale = head.full_scales[0] if selected < 0 else full_scale
    status = "OVER" if value > over_scale else None
    texts = format_number(shown, unit, exponent_of(full_scale * scale))
    why = (f"{value:.6g} {unit} on {'AUTO, range ' if selected < 0 else 'range '}"
           f"{head.ranges[in_use]}{scaled}")
    return Figure(texts, status, why)


DBM = -2  # the range number of the dBm display


def dbm_figure(watts, why):
    """A reading of some power (more than 0 W) in dBm: decibels over a milliwatt with two places,
    never over range."""
    decibels = 10 * math.log10(watts * 1000)
    scaled = abs(decibels) * 100
    candidates = {math.floor(scaled + 0.5)}
    if abs(scaled - math.floor(scaled) - 0.5) < TIE * max(1.0, scaled):
        candidates |= {math.floor(scaled), math.floor(scaled) + 1}
    texts = [(digits_text(n, 2, decibels < 0 and n != 0), "dBm") for n in sorted(candidates)]
    return Figure(texts, None, f"{why}: {decibels:.4f} dBm")


HEADS = {
    "thermopile": Head("thermopile", ["30W", "3W", "300mW"], "auto", -1, "W", [2, 3, 14], 2,
                       overall=1.0, laser=1.025, response=1.0),
    "beam-position": Head("beam-position", ["10W", "1W"], "auto", -1, "W", [2, 3, 5, 14], 2,
                          overall=1.0, laser=1.025, response=1.0, positions=True),
    "quarn": Head("quarn", ["30W", "3W", "300mW"], "auto", -1, "W", [2, 3, 14], 2,
                  overall=1.0, laser=1.025, response=1.0),
    "photodiode": Head("photodiode", ["30mW", "3mW", "300uW", "30uW"], "dbm", 0, "W", [2, 4, 10, 16], 2),
    "pyro-power": Head("pyro-power", ["10W", "1W", "100mW"], "auto", -1, "W", [2], 2, own_scale=True),
    "pyro-energy": Head("pyro-energy", ["10J", "1J", "100mJ"], "none", 1, "J", [10, 4], 10, power=False),
    "none": Head("none", [], "none", 0, "", [], 0, power=False),
}
