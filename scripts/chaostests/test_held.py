"""The ended log display's oracle: the number a held reading shows, and the ends of the zoom around
it (a fifth of the scale, its labels written as the scale's are)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from chaoslib.meter_held import HeldReading  # noqa: E402

# (held value in W, full scale in W, the number shown, the zoom's low and high labels)
CASES = [
    (2.0, 30.0, ("2.00", "W"), {"-1"}, {"5"}),
    (8.0, 30.0, ("8.00", "W"), {"5"}, {"11"}),
    (0.1234, 0.3, ("123.4", "mW"), {"93.4"}, {"153.4"}),
    (0.03, 0.3, ("30.0", "mW"), {"0"}, {"60"}),
    (-0.5, 1.0, ("-0.500", "W"), {"-0.6"}, {"-0.4"}),
    (0.0027, 0.003, ("2.700", "mW"), {"2.4"}, {"3"}),
]


class HeldReadingTest(unittest.TestCase):
    def test_the_number_and_the_zoom_around_it(self):
        for value, scale, shown, low, high in CASES:
            with self.subTest(value=value, scale=scale):
                held = HeldReading(value, scale, "W")
                self.assertIn(shown, held.figures())
                self.assertEqual(held.zoom_labels(), [low, high])


if __name__ == "__main__":
    unittest.main()
