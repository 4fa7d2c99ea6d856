"""The "Log finished" box's reason as the screen reader reads it: white letters on red, where the
reader may leave a blank for a letter it could not tell from the red around it."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from chaoslib.meter_screen import LogBox  # noqa: E402
from chaoslib.meter_texts import text_of  # noqa: E402

# (what the reader read, the English text of the reason the walk expects, whether it says that)
CASES = [
    ("The host restarted the head", "The host restarted the head", True),
    ("Хост перезап  стил датчик", "The host restarted the head", True),
    ("Хост перезапустил датчик", "The host restarted the meter", False),
    ("Stopped with the Stop key", "The host restarted the head", False),
    ("Free space 4.0 kB,", "Free space %s,\nunder the %s a log keeps free", True),
    ("Disk full: no log was made", "Disk full: the log is incomplete", False),
]


class LogBoxReasonTest(unittest.TestCase):
    def test_a_reason_read_with_a_letter_lost_still_says_it(self):
        for read, english, says in CASES:
            with self.subTest(read=read, english=english):
                box = LogBox(read, None, None)
                self.assertEqual(box.says(*text_of(english)), says)


if __name__ == "__main__":
    unittest.main()
