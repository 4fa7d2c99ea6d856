"""The log oracle: a log's rows are the readings the head sent, also in a beam-position head's log
whose rows carry the beam's position after the value."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from chaoslib.meter_figures import HEADS  # noqa: E402
from chaoslib.meter_logcheck import Sampling, Statistics, align, carries_positions, intervals  # noqa: E402
from chaoslib.meter_logfile import LogFile  # noqa: E402

TITLES = b"    Timestamp    \t Channel A \t"
POSITION_TITLES = b" A.X       \t  A.Y        \t  A.Size    \t"


def log_of(rows, position_columns):
    lines = [b";Total: %d" % len(rows), TITLES + (POSITION_TITLES if position_columns else b"")]
    for number, cells in enumerate(rows):
        lines.append(b"    %.6f\t" % (number / 10) + b"".join(b" " + cell.encode() + b" \t" for cell in cells))
    return LogFile("test.log", b"\r\n".join(lines) + b"\r\n")


# The head sends 0.0123 W, then a status word, then 0.0456 W, over and over.
ENTRIES = [0.0123, "OVER", 0.0456]
POSITIONED = [["1.230e-02", "2.500e-01", "0.000e+00", "2.500e+00"], ["Over"],
              ["4.560e-02", "---", "---", "---"], ["1.230e-02", "-2.475e-01", "3.528e-02", "---"]]


class PositionLogTest(unittest.TestCase):
    def test_rows_with_a_position_are_the_readings_sent(self):
        log = log_of(POSITIONED, position_columns=True)
        self.assertTrue(log.whole(), log.summary())
        self.assertTrue(log.position_columns)
        for sampling, judge in ((Sampling("every"), align), (Sampling("interval", 0.1), intervals)):
            with self.subTest(sampling=sampling):
                result = judge(log.rows, ENTRIES, 1.0, sampling, log.position_columns)
                self.assertIsNone(result[-1], result[-1])

    def test_rows_whose_cells_are_not_the_columns_are_wrong(self):
        cases = {
            "position cells in a log without position columns": (POSITIONED, False),
            "a position without its size": ([["1.230e-02", "2.500e-01", "0.000e+00"]], True),
            "one of X and Y missing": ([["1.230e-02", "---", "0.000e+00", "2.500e+00"]], True),
            "a position cell that is no number": ([["1.230e-02", "2.500e-01", "x", "2.500e+00"]], True),
            "a value the head did not send": ([["9.990e-02", "2.500e-01", "0.000e+00", "2.500e+00"]], True),
        }
        for name, (rows, position_columns) in cases.items():
            with self.subTest(name):
                log = log_of(rows, position_columns)
                self.assertIsNotNone(align(log.rows, ENTRIES, 1.0, Sampling("every"), log.position_columns)[-1])
                self.assertIsNotNone(intervals(log.rows, ENTRIES, 1.0, Sampling("interval", 0.1), log.position_columns)[-1])



class UntitledPositionTest(unittest.TestCase):
    def test_a_head_that_carries_positions_may_put_them_in_any_log(self):
        # The columns name no position (a mode other than Track); the rows carry the head's all the same.
        log = log_of(POSITIONED, position_columns=False)
        for head, taken in ((HEADS["beam-position"], True), (HEADS["thermopile"], False)):
            with self.subTest(head=head.name):
                wrong = align(log.rows, ENTRIES, 1.0, Sampling("every"), carries_positions(log, head))[-1]
                self.assertEqual(wrong is None, taken, wrong)


class DeviationTest(unittest.TestCase):
    def test_fewer_than_two_valid_readings_have_no_deviation(self):
        # (the readings, the block's deviation)
        for readings, deviation in (([], {""}), (["Over"], {""}), ([27.3], {""}), ([27.3, "Over"], {""}),
                                    ([27.3, 27.3], {"0.000W"})):
            with self.subTest(readings=readings):
                self.assertEqual(Statistics(readings).block_texts("Std.Dev.", "W"), deviation)


if __name__ == "__main__":
    unittest.main()
