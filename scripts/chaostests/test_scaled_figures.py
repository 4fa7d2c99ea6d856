"""The figure oracle with a scale factor in force, and in dBm: the figure is the head's reading
times the factor, written at the exponent of the range's full scale times it (in dBm, decibels
over a milliwatt with two places); a meter that shows the bare reading, or the scaled one at the
bare range's exponent, is found wrong."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from chaoslib.meter_eeprom import CELLS  # noqa: E402
from chaoslib.meter_figures import DBM, HEADS, expected_figure  # noqa: E402
from chaoslib.meter_plans import draw_scale_factor  # noqa: E402
from chaoslib.meter_state import ImageSettings  # noqa: E402

THERMOPILE = HEADS["thermopile"]
PHOTODIODE = HEADS["photodiode"]

# (head, range chosen, what the sensor sees, scale factor, the figure, wrong figures a meter may show)
CASES = [
    # 15 W on the 30 W scale; at the 3 W range's exponent it needs five digits.
    (THERMOPILE, 1, 1.5, 10.0, ("15.00", "W"), [("1.500", "W"), ("----", "W")]),
    # On AUTO the head goes to its 3 W range for 1.5 W: 150 mW on a 300 mW scale.
    (THERMOPILE, -1, 1.5, 0.1, ("150.0", "mW"), [("1.500", "W"), ("0.150", "W")]),
    # Over range is the head's reading against the bare full scale.
    (THERMOPILE, 2, 0.25, 2.5, ("625.0", "mW"), [("250.0", "mW"), ("0.625", "W")]),
    (PHOTODIODE, 3, 2e-5, 0.003, ("60.00", "nW"), [("20.00", "µW"), ("0.06", "µW")]),
]


class ScaledFigureTest(unittest.TestCase):
    def test_the_figure_is_the_reading_times_the_scale_at_the_scaled_range(self):
        for head, selected, entry, scale, figure, wrong in CASES:
            with self.subTest(head=head.name, selected=selected, entry=entry, scale=scale):
                expected = expected_figure(head, selected, 2, entry, 1.0, scale)
                self.assertEqual(expected.texts, [figure])
                for text in wrong:
                    self.assertNotIn(text, expected.texts)

    def test_over_range_follows_the_head_reading(self):
        # 3.5 W on the 3 W range is over it whatever the scale makes of it; 2 W is not.
        for entry, status in ((3.5, "OVER"), (2.0, None)):
            with self.subTest(entry=entry):
                self.assertEqual(expected_figure(THERMOPILE, 1, 2, entry, 1.0, 0.01).status, status)

    def test_dbm_is_decibels_over_a_milliwatt_with_two_places(self):
        # (what the sensor sees, scale factor, the figure, wrong figures a meter may show)
        for entry, scale, figure, wrong in (
                (1e-3, 1.0, ("0.00", "dBm"), [("-0.00", "dBm"), ("1.000", "mW")]),
                (2e-5, 1.0, ("-16.99", "dBm"), [("-16.98", "dBm"), ("16.99", "dBm")]),
                (2e-5, 10.0, ("-6.99", "dBm"), [("-16.99", "dBm")]),
                (0.05, 1.0, ("16.99", "dBm"), [("46.99", "dBm")])):
            with self.subTest(entry=entry, scale=scale):
                expected = expected_figure(PHOTODIODE, DBM, 2, entry, 1.0, scale)
                self.assertEqual(expected.texts, [figure])
                self.assertIsNone(expected.status)
                for text in wrong:
                    self.assertNotIn(text, expected.texts)

    def test_drawn_scale_factors_are_in_force(self):
        import random
        rng = random.Random(7)
        drawn = [draw_scale_factor(rng) for _ in range(300)]
        scales = [s for s in drawn if s is not None]
        self.assertTrue(scales and len(scales) < len(drawn))
        for scale in scales:
            self.assertTrue(1e-3 <= scale <= 1e3 and scale != 1.0, scale)
            self.assertEqual(with_scale(scale).scale(), scale)
        self.assertEqual(with_scale(float("nan")).scale(), 1.0)

    def test_the_settings_fill_every_cell_of_the_image_they_name(self):
        cells = with_scale(2.0).cells()
        self.assertEqual(set(cells), set(CELLS))
        self.assertEqual((cells["scale factor"], cells["pass/fail upper"], cells["log point count"]), (2.0, 0.0, 5))


def with_scale(scale):
    """Settings for the image with a log by hand and the scale factor given."""
    return ImageSettings(measurement_screen=3, show_settings=0, log_stop_mode=0, log_sampling=1, log_group_mode=1,
                         log_group_size=1, log_point_count=5, log_duration=2, log_interval=0, scale_factor=scale)


if __name__ == "__main__":
    unittest.main()

