"""The tool walk's oracles, on records made by hand: what a chip passed must hold, against the
files the walk wrote."""

import os
import sys
import tempfile
import types
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from chaoslib import tool_judging  # noqa: E402
from chaoslib.tool_profiles import OpFolder, OpLine, Profile, ProfileSet  # noqa: E402
from chaoslib.tool_promises import INV_IMAGE  # noqa: E402
from chaoslib.tool_session import Chip, Session  # noqa: E402
from chaoslib.tool_state import FINISHED_IDS, PortState, image_of  # noqa: E402
from chaoslib.tool_world import Device, Hub, World  # noqa: E402
from chaoslib.walk import ChaosFailure, Walk  # noqa: E402

ROM_IDS = "1234:0108"


def written_profiles(files):
    """A ProfileSet whose walk wrote `files` ({(profile, folder, name): bytes}) and nothing else."""
    profiles = ProfileSet.__new__(ProfileSet)
    profiles.root = "/profiles"
    profiles.written = {os.path.join(profiles.root, *where): data for where, data in files.items()}
    return profiles


def both_operations(first):
    """A profile whose update and ROM load both run on rom-bulk type 8 chips, `first` first."""
    utp = OpFolder("utp", "OsUpdate", "Update1", ("rom-bulk", 8))
    kt = OpFolder("kt", "RomLoad", "Rom1", ("rom-bulk", 8))
    lines = {"UTP_UPDATE": OpLine("UTP_UPDATE", utp.name, 30, True), "KT_UPDATE": OpLine("KT_UPDATE", kt.name, 60, True)}
    profile = Profile("Line", 1)
    profile.folders = {utp.name: utp, kt.name: kt}
    profile.lines = [lines[first]] + [line for kind, line in lines.items() if kind != first]
    return profile


class ToolOraclesTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.walk = Walk("tool", 1, "/bin/true", os.path.join(folder.name, "walk"), 60.0, {})
        self.addCleanup(self.walk.close)
        self.firmware = bytes(range(256)) * 40
        self.image = bytes(range(7, 250)) * 3263  # 792909 bytes: no whole number of sectors

    def test_a_flash_holds_the_image_in_whole_sectors(self):
        profiles = written_profiles({("Line", "RomLoad", "image.nb0"): self.image})
        profile = both_operations("KT_UPDATE")
        padded = self.image + bytes(-len(self.image) % 512)
        self.assertEqual(len(padded) % 512, 0)
        self.assertEqual(profiles.image(profile, profile.folders["RomLoad"]), image_of(padded))

    def test_a_chip_passed_is_judged_by_the_operation_its_panel_ran(self):
        """A chip the panel passed must hold what the operation its list ran gives it: the
        image of another operation of the profile is no proof."""
        firmware, flash = image_of(self.firmware), image_of(self.image + bytes(-len(self.image) % 512))
        cases = [
            # (operation run first, what the chip ends with, passes the judgement)
            ("UTP_UPDATE", PortState(FINISHED_IDS, 263, firmware=firmware), True),
            ("UTP_UPDATE", PortState(ROM_IDS, 300, flash=flash), False),
            ("KT_UPDATE", PortState(ROM_IDS, 300, flash=flash), True),
            ("KT_UPDATE", PortState(FINISHED_IDS, 263, firmware=firmware), False),
        ]
        profiles = written_profiles({("Line", "OsUpdate", "firmware.bin"): self.firmware,
                                     ("Line", "RomLoad", "image.nb0"): self.image})
        for first, after, passes in cases:
            with self.subTest(first=first, after=after.describe()):
                profile = both_operations(first)
                chip = Chip(Device(1, 1, "rom-bulk"))
                session = types.SimpleNamespace(w=self.walk, profile=lambda: profile,
                                                tw=types.SimpleNamespace(profiles=profiles))
                before = {"1.1": PortState(ROM_IDS, 0)}
                judge = lambda: tool_judging.judge_images(session, {0: chip}, [], {0: ["OK"]}, False,
                                                          (before, {"1.1": after}))
                if passes:
                    judge()
                else:
                    with self.assertRaises(ChaosFailure) as failed:
                        judge()
                    self.assertEqual(failed.exception.invariant, INV_IMAGE)

    def test_the_world_is_moved_only_where_its_pipe_takes_the_word(self):
        """From the walk's record of the hubs it pulled out: a hub on the bus is not plugged, and
        nothing below a hub that is away is moved (the pipe would refuse it, as no machine's limit)."""
        hubs = [Hub(1, 2), Hub(2, 2, (1, 1)), Hub(3, 1, (2, 2))]
        world = World(hubs, [Device(2, 1, "rom-bulk"), Device(3, 1, "rom-bulk")])
        session = Session(types.SimpleNamespace(w=self.walk), world, types.SimpleNamespace(trap=None))
        below_hub_2, below_hub_3 = session.chips
        with self.walk.one_step():
            self.assertEqual(session.hub_hands("plug", hubs[1], False), [])
        session.away.add(2)
        for move in (lambda: session.hands("replug", below_hub_2, False),
                     lambda: session.hands("unplug", below_hub_3, False),
                     lambda: session.hub_hands("replug", hubs[2], False),
                     lambda: session.hub_hands("unplug", hubs[1], False)):
            with self.walk.one_step():
                self.assertFalse(move())
        self.assertEqual(sum(self.walk.not_taken_counts.values()), 5, self.walk.not_taken_counts)
        self.assertTrue(below_hub_2.present and not below_hub_2.touched)


if __name__ == "__main__":
    unittest.main()
