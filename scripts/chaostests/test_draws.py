"""The walk's draws: one numbered step a draw, whatever the program answered; a draws file
replays a walk; a failing walk shrinks to the draws it needs."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from chaoslib.walk import DRAWS_FILE, Settings, read_draws, shrink, walk_once  # noqa: E402


class ToyModel:
    """A model whose steps do more, or less, as its 'program' answers: `answers` says, for
    each draw, whether the program took what the step sent."""

    FIXED_SEEDS = [5]

    def __init__(self, answers, fail_when=None):
        self.answers = answers
        self.fail_when = fail_when  # a set of step kinds that, all drawn, break a promise

    def walk(self, w):
        seen = set()
        index = 0
        while w.more():
            with w.draw() as rng:
                kind = rng.choice("abcdefghij")
                w.step(f"kind {kind}")
                if self.answers(index):
                    # A taken step goes on: more lines and more draws from its own source.
                    for _ in range(rng.randrange(1, 4)):
                        w.step(f"then {rng.random():.6f}")
                index += 1
                seen.add(kind)
                if self.fail_when and self.fail_when <= seen:
                    w.fail("a toy promise", f"kinds {sorted(self.fail_when)} all drawn")


def numbered_lines(folder):
    """The step log's numbered lines, without the time they were taken at."""
    with open(os.path.join(folder, "steps.log"), encoding="utf-8") as log:
        return [line.split(" s  ", 1)[1] for line in log if " s  #" in line]


class DrawsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def settings(self, steps):
        return Settings(["toy"], 5, 1.0, {"toy": "/bin/true"}, self.dir.name, steps)

    def walk(self, model, name, steps=30, draws=None):
        folder = os.path.join(self.dir.name, name)
        walk, failure = walk_once(self.settings(steps), model, "toy", 5, folder, 60.0, draws)
        return walk, failure, folder

    def test_what_a_program_answers_never_moves_the_steps_drawn_after(self):
        taken, _, taken_folder = self.walk(ToyModel(lambda i: True), "all-taken")
        refused, _, refused_folder = self.walk(ToyModel(lambda i: i % 3 == 0), "some-refused")
        self.assertEqual(taken.steps, 30)
        self.assertEqual(refused.steps, 30)
        self.assertEqual(numbered_lines(taken_folder), numbered_lines(refused_folder))
        self.assertEqual(taken.drawn, refused.drawn)

    def test_a_draws_file_replays_the_walk(self):
        first, _, folder = self.walk(ToyModel(lambda i: i % 2 == 0), "first", steps=12)
        program, seed, draws = read_draws(os.path.join(folder, DRAWS_FILE))
        self.assertEqual((program, seed, draws), ("toy", 5, first.drawn))
        again, _, again_folder = self.walk(ToyModel(lambda i: i % 2 == 0), "again", steps=None, draws=draws)
        self.assertEqual(numbered_lines(again_folder), numbered_lines(folder))
        self.assertEqual(again.steps, 12)

    def test_a_failing_walk_shrinks_to_the_draws_it_needs(self):
        model = ToyModel(lambda i: True, fail_when={"c", "h"})
        walk, failure, _ = self.walk(model, "failing", steps=200)
        self.assertIsNotNone(failure, "the toy walk draws both kinds within 200 draws")

        def still_fails(draws):
            _, again, _ = self.walk(model, "try", steps=None, draws=draws)
            return again is not None and again.invariant == failure.invariant

        shortest = shrink(list(walk.drawn), still_fails, attempts=200)
        self.assertEqual(len(shortest), 2, "one draw of each kind is all it takes")
        self.assertTrue(still_fails(shortest))

    def test_shrinking_stops_after_its_tries(self):
        tries = []

        def still_fails(draws):
            tries.append(draws)
            return 7 in draws

        shortest = shrink(list(range(100)), still_fails, attempts=5)
        self.assertEqual(len(tries), 5)
        self.assertIn(7, shortest)


if __name__ == "__main__":
    unittest.main()
