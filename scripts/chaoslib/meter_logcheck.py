"""A log's rows and statistics as the chaos walk works them out from the readings it had the head
send (no function in force, every reading logged).

The rows are the head's readings in the order it sent them: once the walk has found where in its
cycle the log began (from the first rows), every row is known. A log of one row per interval
is known up to which of a few readings each interval ended at (the rows' times are the head's
stamps): each row is checked against the readings of its interval. The statistics are the walk's own
from those readings (exact arithmetic; a series of equal readings has a deviation of exactly 0),
written as the log format writes them: each value at its own exponent with its unit, the prefix µ
written u.
"""

import decimal
import fractions
import math

from chaoslib.meter_figures import format_auto, parse_prefixed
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
    interval's average; which reading falls at a mark depends on when it came). For an interval,
    `every` is its length in seconds."""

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


def carries_positions(log, head):
    """Whether the log's rows may carry a beam's position after their value: in a log whose
    columns name it, and in any log of a head whose readings carry one (the log titles those
    columns by its measuring mode alone; that a row carries the head's position in the other
    modes has the log as its only witness)."""
    return log.position_columns or head.positions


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


# The simulated head's pace: a block of two readings every 100 ms, each stamped 50 ms after the one
# before it (sim/head/HeadTimings.h), so a span of the stamps the rows carry holds about one reading
# per 50 ms. A block that comes late (a loaded machine) puts fewer readings in a span, never more;
# a status word takes the time it arrived, up to one reading before its stamp would be.
READING_SECONDS = 0.05
# How far before its interval's whole length a row may follow the one before it: the row before
# came at most a few readings after its own mark (a status word's arrival, a late block).
MARK_SECONDS = 0.15


def readings_between(seconds):
    """The counts of readings a span of the head's stamps may hold: one per 50 ms, one either way
    for the stamps' rounding and a status word's time, and one more fewer each second for blocks
    that came late."""
    expected = max(0, round(seconds / READING_SECONDS))
    return range(max(1, expected - 2 - expected // 20), expected + 2)


def intervals(rows, entries, factor, sampling, position_columns=False):
    """For a log that stores one reading per interval: (readings, None) when some place in the
    cycle and some split of the head's readings into consecutive intervals give every row; else
    (None, what the longest such split found wrong).

    A sampled row is the first reading at its mark, and its time that reading's stamp; an averaged
    row is the average of every reading since the row before, written at the stamp of the reading
    that closed its interval (the first row's interval starts at the log's first reading, at 0 s).
    So the readings since the row before are about the rows' time apart over the head's pace: the
    walk tries every count in that bound. A split carries on only the place in the cycle of the
    reading after it, so the walk follows every such place at once."""
    if not entries:
        return None, "the walk does not know the head's readings (its own noise)"
    length = len(entries)
    # Place in the cycle of the next reading: the readings of the rows so far that lead there.
    places = {place: [] for place in range(length)}
    before = -READING_SECONDS
    for number, row in enumerate(rows):
        cell = row.value(position_columns)
        if number and number < len(rows) - 1 and row.seconds - before < sampling.every - MARK_SECONDS:
            # The last row may close an interval the log's end cut short.
            return None, (f"row {number + 1} ({row!r}) comes {row.seconds - before:.3f} s after the row before: "
                          f"one row per interval of {sampling.every} s")
        counts = readings_between(row.seconds - before)
        reached, wanted = {}, set()
        for place, readings in places.items():
            for count in counts:
                reading = interval_reading(entries, place, count, factor, sampling)
                texts = texts_of(reading)
                wanted |= texts
                if cell in texts and (place + count) % length not in reached:
                    reached[(place + count) % length] = readings + [reading]
        if not reached:
            return None, (f"row {number + 1} ({row!r}) is not {sampling} of the head's readings over "
                          f"{counts.start} to {counts.stop - 1} readings since "
                          + (f"the row before (at {before:.3f} s)" if number else "the log's first reading")
                          + " from any place in its cycle the rows before leave: "
                          f"{' or '.join(sorted(wanted))}")
        places = reached
        before = row.seconds
    return (next(iter(places.values())) if places else []), None


def interval_reading(entries, place, count, factor, sampling):
    """The row the `count` readings from `place` in the cycle since the row before give: the last
    of them (the reading at the mark, whose stamp the row carries), or their average."""
    if sampling.average:
        return group_reading(entries, place, count, factor)
    return sent(entries[(place + count - 1) % len(entries)], factor)


# The walk's averages of readings that differ may differ from the meter's in their last bits, and
# so their deviations by that much. Averages of equal readings are that reading on both sides, so
# a constant beam's averages deviate by exactly 0.
AVERAGES_NOISE = 1e-14


class Statistics:
    """The walk's own statistics of the readings of the rows; with `averaged`, the rows are
    averages the walk knows to their last bits or so."""

    def __init__(self, readings, averaged=False):
        self.averaged = averaged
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

    def takes(self, key, text, unit):
        """Whether the block (or box) may hold the text for a key: one of the texts worked out, or
        for averages a deviation within their noise of the one worked out."""
        if text in self.block_texts(key, unit):
            return True
        if not (self.averaged and key == "Std.Dev." and self.values):
            return False
        number, rest = parse_prefixed(text)
        noise = 0.0 if len(set(self.values)) == 1 else AVERAGES_NOISE * max(abs(v) for v in self.values)
        deviation = 0.0 if math.isnan(self.deviation) else self.deviation
        return number is not None and rest == unit and abs(number - deviation) <= noise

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
