"""A step or check the machine refuses fails the walk, unless the environment declares that
machine's limit; then the step is logged as not taken."""

import os
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from chaoslib.walk import LIMITS, ChaosFailure, Walk  # noqa: E402


class LimitsTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.walk = Walk("toy", 1, "/bin/true", os.path.join(folder.name, "walk"), 60.0, {})
        self.addCleanup(self.walk.close)

    def test_a_refusal_fails_unless_its_limit_is_declared(self):
        for limit in LIMITS:
            with self.subTest(limit):
                with mock.patch.dict(os.environ, {name: "" for name in LIMITS}):
                    with self.assertRaises(ChaosFailure) as failed:
                        self.walk.cannot("a step", limit, "the machine said no")
                    self.assertIn(limit, failed.exception.invariant)
                with mock.patch.dict(os.environ, {limit: "1"}):
                    before = self.walk.steps
                    self.walk.cannot("a step", limit, "the machine said no")
                    self.assertEqual(self.walk.steps, before + 1)
                    self.assertEqual(sum(self.walk.not_taken_counts.values()), before + 1)


if __name__ == "__main__":
    unittest.main()
