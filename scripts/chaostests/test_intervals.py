"""The interval log oracle: each row of a log that stores one reading per interval is worked out
from the readings of its interval, so a row that is merely among the head's readings (or between
the smallest and largest of them) but not its interval's is found wrong."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from chaoslib.meter_logcheck import Sampling, Statistics, intervals, sample_texts  # noqa: E402
from chaoslib.meter_logfile import Row  # noqa: E402

# A cycle with a status word in it, whose averages over nearby counts differ.
ENTRIES = [1.0, 2.0, 3.0, "Over", 5.0, 0.5, 4.0]


def stream(lateness_ms, seconds):
    """The head's readings as a small fake head sends them: a block of two each 100 ms (plus the
    given lateness of each block), 50 ms apart; (stamp in ms, place in the cycle)."""
    readings, now, place = [], 0, 2
    while now <= seconds * 1000:
        for n in range(2):
            readings.append((now + 50 * n, place % len(ENTRIES)))
            place += 1
        now += 100 + lateness_ms
    return readings


def fake_log(readings, interval_s, average, mistake=None):
    """The rows a meter writes: per interval of the stamps, its first reading, or the average of
    its readings (written at the stamp of the last); `mistake` spoils them."""
    groups = {}
    length_ms = 1000 * interval_s // (10 if mistake == "a row each tenth of its interval" else 1)
    for stamp, place in readings:
        groups.setdefault(stamp // length_ms, []).append((stamp, place))
    rows = []
    for _, group in sorted(groups.items()):
        entries = [ENTRIES[place] for _, place in group]
        numbers = [e for e in entries if not isinstance(e, str)]
        if not average:
            stamp, cell = group[0][0], entries[0]
        else:
            if mistake == "words as zero":
                numbers = [0.0 if isinstance(e, str) else e for e in entries]
            elif mistake == "one reading short":
                numbers = [e for e in entries[:-1] if not isinstance(e, str)]
            stamp, cell = group[-1][0], sum(numbers) / len(numbers) if numbers else "Over"
        if mistake == "the middle of the readings":
            cell = (min(n for n in ENTRIES if not isinstance(n, str)) + 4.0) / 2
        if mistake == "every other row half an interval late" and len(rows) % 2:
            cell = ENTRIES[(group[0][1] + 10) % len(ENTRIES)]
        text = cell if isinstance(cell, str) else min(sample_texts(cell))
        rows.append(Row(stamp / 1000, [text]))
    return rows


class IntervalLogTest(unittest.TestCase):
    CASES = [(interval_s, average, lateness) for interval_s in (1, 2) for average in (False, True)
             for lateness in (0, 3)]

    def test_rows_of_their_intervals_are_taken(self):
        for interval_s, average, lateness in self.CASES:
            with self.subTest(interval=interval_s, average=average, lateness=lateness):
                rows = fake_log(stream(lateness, 8), interval_s, average)
                readings, wrong = intervals(rows, ENTRIES, 1.0, Sampling("interval", interval_s, average))
                self.assertIsNone(wrong, wrong)
                self.assertEqual(len(readings), len(rows))

    def test_rows_not_of_their_intervals_are_wrong(self):
        # (the mistake, whether the log averages)
        for mistake, average in (("words as zero", True), ("one reading short", True),
                                 ("the middle of the readings", True), ("every other row half an interval late", False),
                                 ("a row each tenth of its interval", False)):
            with self.subTest(mistake):
                rows = fake_log(stream(0, 8), 1, average, mistake)
                readings, wrong = intervals(rows, ENTRIES, 1.0, Sampling("interval", 1, average))
                self.assertIsNone(readings)
                self.assertIn("row", wrong)


class AveragesDeviationTest(unittest.TestCase):
    def test_averages_of_a_constant_deviate_by_nothing(self):
        # Averages of 9.856 W over intervals of 17 and 18 readings are 9.856 W to the last bit:
        # a femtowatt deviation is the meter's rounding, not the beam's.
        readings = [9.856] * 5
        # (the block's text, taken for averages, taken for readings the head sent)
        for text, averaged, sent in (("0.000W", True, True), ("1.256fW", False, False), ("1.256pW", False, False),
                                     ("1.256mW", False, False), ("1.256f", False, False)):
            with self.subTest(text):
                self.assertEqual(Statistics(readings, averaged=True).takes("Std.Dev.", text, "W"), averaged)
                self.assertEqual(Statistics(readings).takes("Std.Dev.", text, "W"), sent)


if __name__ == "__main__":
    unittest.main()
