"""The tool walk's judges of the settings file's families and of two stop signals, on small fakes
of the tool's answers: each right answer passes, each wrong one fails naming its promise."""

import os
import sys
import tempfile
import types
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from chaoslib import tool_handsettings as hand, tool_judging  # noqa: E402
from chaoslib.tool_copies import LockPlacement  # noqa: E402
from chaoslib.tool_promises import INV_COUNTED  # noqa: E402
from chaoslib.tool_session import TWO_SIGNALS  # noqa: E402
from chaoslib.tool_settings import parse  # noqa: E402
from chaoslib.tool_window import INV_WINDOW, judge_round_trip, two_signals  # noqa: E402
from chaoslib.tool_world import Device, Hub, World  # noqa: E402
from chaoslib.walk import ChaosFailure, Walk  # noqa: E402

SAVED_HUB = r"\\?\USB#ROOT_HUB30#SIMHUB01#{f18a0e88-c30c-11d0-8815-00a0c906bed8}"


class Lines:
    """What a fake tool said on one of its streams."""

    def __init__(self, lines):
        self._lines = lines

    def lines(self, since=0):
        return self._lines[since:]

    def wait_for(self, predicate, since, timeout):
        return predicate(self._lines[since:]) or None


class SettingsFamiliesTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.walk = Walk("tool", 1, "/bin/true", os.path.join(folder.name, "walk"), 60.0, {})
        self.addCleanup(self.walk.close)

    def session(self, out=(), log="", errors=(), plan=None, settings_path="", earlier=""):
        return types.SimpleNamespace(
            w=self.walk, slow=lambda s: s, note=self.walk.note, log_text=lambda: earlier + log, plan=plan, ended=False,
            log_at_spawn=len(earlier),
            run_folder_usable=lambda: True,
            process=types.SimpleNamespace(out=Lines(list(out)), err=Lines(list(errors))),
            tw=types.SimpleNamespace(settings=types.SimpleNamespace(path=settings_path), last_end=None))

    def expect(self, passes, invariant, judge):
        if passes:
            judge()
            return
        with self.assertRaises(ChaosFailure) as failed:
            judge()
        self.assertEqual(failed.exception.invariant, invariant)

    def test_each_edit_is_named_at_start_once(self):
        """The lines the walk's edits call for: each must come once on standard output and once in
        ostrel.log; missing, repeated or only on one of them, it fails."""
        world = World([Hub(1, 1), Hub(2, 3), Hub(3, 3, (1, 1))], [Device(1, 1, "rom-bulk")])
        text = f"[Options]\r\nMaxUSBPorts=4\r\n[Panel A]\r\nHub Name={SAVED_HUB}\r\nHub Index=1\r\n"
        sections, _ = parse(text)
        family = hand.HandSettings("no link", list(hand.EDIT_KINDS))
        family.said = [hand.edit(_Fixed(), kind, sections, world, 4, "Other")[0] for kind in hand.EDIT_KINDS]
        self.assertEqual(family.said, [
            hand.dropped_word("A", "abc"), hand.section_twice("Player Profile"), hand.key_twice("MaxUSBPorts", "Options"),
            hand.not_used("E", 1, 1, 4)])
        # The panel beyond those shown takes the first free port: Panel A's "abc" names none. The
        # other root hub is named as the tool named the first.
        self.assertIn(("Hub Name", SAVED_HUB), sections[-1][1])
        self.assertEqual(hand.hub_names(sections, world)[2], SAVED_HUB.replace("SIMHUB01", "SIMHUB02"))
        self.assertNotIn(3, hand.hub_names(sections, world))  # no name of a hub on a port was saved
        right = [line for line in family.said]
        logged = "\n".join(line[1:] + "\r" for line in right)
        cases = [("each once", right, logged, True),
                 ("one never said", right[1:], logged, False),
                 ("one said twice", right + right[:1], logged, False),
                 ("one not logged", right, "\n".join(line[1:] for line in right[1:]), False),
                 ("one logged twice", right, logged + "\n" + right[0][1:], False)]
        for name, out, log, passes in cases:
            with self.subTest(name):
                self.expect(passes, hand.INV_DROPPED, lambda: family.judge_start(self.session(out, log)))
        # The event log runs on across starts: what an earlier start logged is not this one's.
        with self.subTest("each once, after an earlier start's"):
            family.judge_start(self.session(right, logged, earlier=logged + "\n"))

    def test_a_link_kept_by_the_tool_stays_a_link(self):
        """Settings behind a chain of links: the file written in place of the link, or the chain
        cut, fails; undone, the file is back where the walk keeps it."""
        path = os.path.join(self.folder, "settings", "Ostrel.ini")
        breaks = [("left alone", lambda linked: None, True),
                  ("the link replaced by a file", lambda linked: _replace_by_file(linked.path), False),
                  ("the middle link replaced by a file", lambda linked: _replace_by_file(linked.middle), False)]
        for name, tool_does, passes in breaks:
            with self.subTest(name):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as settings:
                    settings.write("[Options]\n")
                family = hand.HandSettings("a chain of links", [])
                family.linked = hand.LinkedSettings(path, os.path.join(self.folder, "kept"), "a chain of links")
                family.linked.place()
                self.assertTrue(os.path.islink(path))
                tool_does(family.linked)
                self.expect(passes, hand.INV_LINKED, lambda: family.judge_end(self.walk))
                family.undo()
                self.assertFalse(os.path.islink(path))
                self.assertTrue(os.path.isfile(path))
                self.assertFalse(os.path.exists(os.path.join(self.folder, "kept")))

    def test_a_dangling_settings_lock_is_refused_naming_it_and_left(self):
        settings_path = os.path.join(self.folder, "Ostrel.ini")
        lock = LockPlacement(self.folder, os.path.join(self.folder), "a dangling link", "Ostrel.ini.lock")
        self.addCleanup(lock.remove)
        self.assertTrue(lock.place())
        plan = types.SimpleNamespace(settings_lock=lock)
        said = hand.refusal_line(settings_path)
        self.assertEqual(said, f"ostrel: cannot use the settings file {settings_path}: Ostrel.ini.lock: a link that "
                               "leads nowhere")
        cases = [("refused naming it", [said], False, True),
                 ("refused for another reason", ["ostrel: cannot use the settings file: it is busy"], False, False),
                 ("refused, its target made", [said], True, False)]
        for name, errors, made, passes in cases:
            with self.subTest(name):
                if made:
                    open(lock.target, "w").close()
                session = self.session(errors=errors, plan=plan, settings_path=settings_path)
                if not errors or errors[0] != said:
                    self.assertFalse(hand.refused_lock(session))  # the start's refusal judge then fails
                    continue
                self.expect(passes, hand.INV_SETTINGS_LOCK, lambda: hand.refused_lock(session))

    def test_two_stop_signals_log_the_counts_once(self):
        kind = two_signals("SIGINT", "SIGTERM", 0.137)
        self.assertEqual(TWO_SIGNALS.match(kind).groups(), ("SIGINT", "SIGTERM", "137"))
        counts = "**Successful Operations:\t0\n**Failed Operations:\t2\n**This run:\t0 successful, 2 failed\n"
        cases = [("in a run, once", counts, True, True),
                 ("in a run, twice", counts + counts, True, False),
                 ("in a run, none", "Panel A Operation stopped by user.\n", True, False),
                 ("idle, none", "", False, True),
                 ("idle, twice", counts + counts, False, False)]
        for name, log, in_run, passes in cases:
            with self.subTest(name):
                session = self.session(log="earlier lines\n" + log, plan=types.SimpleNamespace())
                self.expect(passes, INV_COUNTED,
                            lambda: tool_judging.judge_counts_once(session, len("earlier lines\n"), kind, in_run))


    def test_the_usb_ports_page_untick_then_tick(self):
        """Port 2 (panel B's) unticked, then ticked again: only panel B may lose it, and the ports
        bound after the round trip are those Scan bound."""
        hub = "hub1"
        scan = {0: (hub, "1"), 1: (hub, "2"), 2: (hub, "3")}
        cases = [("untick", {0: (hub, "1"), 1: (hub, "-1"), 2: (hub, "3")}, True),
                 ("untick", {0: (hub, "1"), 1: (hub, "2"), 2: (hub, "3")}, False),  # still bound
                 ("untick", {0: (hub, "-1"), 1: (hub, "-1"), 2: (hub, "3")}, False),  # another panel lost too
                 ("untick", {0: (hub, "1"), 1: (hub, "-1"), 2: (hub, "1")}, False),  # another panel moved
                 ("tick", dict(scan), True),
                 ("tick", {0: (hub, "1"), 1: (hub, "-1"), 2: (hub, "3")}, False),  # not bound again
                 ("tick", {0: (hub, "1"), 1: (hub, "2"), 2: (hub, "2")}, False)]  # bound twice
        for turn, after, passes in cases:
            with self.subTest(turn=turn, after=after):
                self.expect(passes, INV_WINDOW, lambda: judge_round_trip(self.walk, turn, 2, 1, scan, after))


class _Fixed:
    """A source of draws that takes the first of everything: the edits' lines are known."""

    def choice(self, options):
        return options[0]

    def randrange(self, low, high=None):
        return 0 if high is None else low


def _replace_by_file(path):
    os.remove(path)
    with open(path, "w") as written:
        written.write("[Options]\n")


if __name__ == "__main__":
    unittest.main()
