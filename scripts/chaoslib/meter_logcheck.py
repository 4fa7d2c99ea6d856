"""A log's rows and statistics as the chaos walk works them out from the readings it had the head
send (no function in force, every reading logged).

The rows are the head's readings in the order it sent them: once the walk has found where in its
cycle the log began (from the first rows), every row is known. The statistics are the walk's own
from those readings (exact arithmetic; a series of equal readings has a deviation of exactly 0),
written as the log format writes them: each value at its own exponent with its unit, the prefix µ
written u.
"""

import decimal
import fractions
import math

from chaoslib.meter_figures import format_auto
from chaoslib.meter_values import sent

OVER_CELL = "Over"  # every status word the head sends is logged as "Over"


def sample_texts(value):
    """The texts of a sample cell: four significant digits, "1.230e-02"; both neighbours where
    the value lies exactly on a half of the fourth digit."""
    if value == 0:
        return {"0.000e+00"}
    exact = decimal.Decimal(value).copy_abs()
    exponent = exact.adjusted()
    scaled = exact.scaleb(3 - exponent)
    floor = int(scaled)
    candidates = {floor + 1} if scaled - floor > decimal.Decimal("0.5") else {floor}
    if scaled - floor == decimal.Decimal("0.5"):
        candidates = {floor, floor + 1}
    texts = set()
    for mantissa in candidates:
        e = exponent + (1 if mantissa == 10000 else 0)
        digits = str(mantissa if mantissa < 10000 else 1000)
        texts.add(f"{'-' if value < 0 else ''}{digits[0]}.{digits[1:]}e{'-' if e < 0 else '+'}{abs(e):02d}")
    return texts


class Sampling:
    """Which readings a log stores, as its settings say: every reading, one of N (the first of
    each group, or the group's average), or one per interval (the first at each mark, or the
    interval's average; which reading falls at a mark depends on when it came)."""

    def __init__(self, kind, every=1, average=False):
        self.kind = kind  # "every", "groups" or "interval"
        self.every = every
        self.average = average

    def exact(self):
        """Whether the walk knows each row's reading, once it knows where the log began."""
        return self.kind in ("every", "groups")

    def __repr__(self):
        if self.kind == "every":
            return "every reading"
        what = "the average" if self.average else "the first"
        return f"{what} of each {self.every} readings" if self.kind == "groups" else f"{what} of each interval"


def group_reading(entries, start, count, factor):
    """The reading a group of `count` readings from `start` gives: the first, or the average of
    its readings (in order, as a running sum); a group with no reading is written with the status
    of its last."""
    readings = [sent(entries[(start + n) % len(entries)], factor) for n in range(count)]
    values = [r for r in readings if not isinstance(r, str)]
    if not values:
        return readings[-1]
    total = 0.0
    for value in values:
        total += value
    return total / len(values)


def expected_reading(entries, phase, number, sampling, factor):
    if sampling.kind == "every":
        return sent(entries[(phase + number) % len(entries)], factor)
    start = phase + number * sampling.every
    if sampling.average:
        return group_reading(entries, start, sampling.every, factor)
    return sent(entries[start % len(entries)], factor)


def texts_of(reading):
    return {OVER_CELL} if isinstance(reading, str) else sample_texts(reading)


def align(rows, entries, factor, sampling, position_columns=False):
    """For a log whose rows the walk knows: (phase, readings, None) when the rows are the
    readings from that place in the cycle; else (None, None, what the best phase found wrong).
    In a log with position columns a row may carry the reading's position after its value: the
    head's own, of which the log is the only witness (its cells' form is checked, not their
    numbers)."""
    if not entries:
        return None, None, "the walk does not know the head's readings (its own noise)"
    best = None
    for phase in range(len(entries)):
        readings = []
        for number, row in enumerate(rows):
            reading = expected_reading(entries, phase, number, sampling, factor)
            if row.value(position_columns) not in texts_of(reading):
                if best is None or number > best[0]:
                    best = (number, f"row {number + 1} ({row!r}) is not {' or '.join(sorted(texts_of(reading)))}, "
                                    f"{sampling} of the head's readings from entry {phase + 1} of its cycle, which "
                                    f"the rows before it follow")
                break
            readings.append(reading)
        else:
            return phase, readings, None
    return None, None, best[1] if best else "no row"


def members(rows, entries, factor, sampling, position_columns=False):
    """For a log that stores one reading per interval: (readings, None) when each row is one of
    the head's readings (or, averaged, lies between the smallest and largest of them); else
    (None, what is wrong)."""
    if not entries:
        return None, "the walk does not know the head's readings (its own noise)"
    sent_ones = [sent(entry, factor) for entry in entries]
    numbers = [r for r in sent_ones if not isinstance(r, str)]
    readings = []
    for number, row in enumerate(rows):
        cell = row.value(position_columns)
        match = next((r for r in sent_ones if cell in texts_of(r)), None)
        if match is None and sampling.average and numbers and cell is not None and cell != OVER_CELL:
            value = float(cell)
            if min(numbers) * (1 - 1e-3) <= value <= max(numbers) * (1 + 1e-3) or \
                    min(numbers) * (1 + 1e-3) <= value <= max(numbers) * (1 - 1e-3):
                match = value
        if match is None:
            return None, f"row {number + 1} ({row!r}) is none of the head's readings {sorted(set(map(str, sent_ones)))}"
        readings.append(match)
    return readings, None


class Statistics:
    """The walk's own statistics of the readings of the rows."""

    def __init__(self, readings):
        self.values = [r for r in readings if not isinstance(r, str)]
        self.overrange = len(readings) - len(self.values)
        self.total = len(readings)
        exact = [fractions.Fraction(v) for v in self.values]
        self.minimum = min(self.values) if self.values else math.nan
        self.maximum = max(self.values) if self.values else math.nan
        self.mean = float(sum(exact) / len(exact)) if exact else math.nan
        if len(exact) < 2:
            # One reading has no deviation: blank, as with none.
            self.deviation = math.nan
        else:
            mean = sum(exact) / len(exact)
            self.deviation = math.sqrt(float(sum((x - mean) ** 2 for x in exact) / (len(exact) - 1)))

    def block_texts(self, key, unit):
        """The texts the block may hold for a key (its blanks stripped)."""
        if key == "Overrange":
            return {str(self.overrange)}
        if key == "Total":
            return {str(self.total)}
        value = {"Min": self.minimum, "Max": self.maximum, "Average": self.mean, "Std.Dev.": self.deviation}[key]
        if math.isnan(value):
            # No valid reading: the field is blank, never a unit without its number.
            return {""}
        if key == "Std.Dev." and self.deviation == 0:
            return joined(format_auto(0.0, unit))
        # A mean or deviation computed another way may differ in its last bits.
        nearby = [value] if key in ("Min", "Max") else [value * (1 - 1e-9), value, value * (1 + 1e-9)]
        texts = set()
        for v in nearby:
            texts |= joined(format_auto(v, unit))
        return texts


def joined(pairs):
    return {(value + unit).replace("µ", "u") for value, unit in pairs}
