"""The run folder's files as the meter's chaos walk damages them between starts, and what a start
must say of them: a damaged file named with what was wrong and what the meter does instead
(where the meter can see the damage), a file left alone never called damaged, and a lock file
that is a link never followed outside the run folder.

A mixin of chaoslib.meter's MeterModel.
"""

import os
import re

from chaoslib.meter_disk import LOCK_FILE, LOG_FOLDER, PORT_NAMES, STATE_FILES, PrivilegeRefused
from chaoslib.meter_kinds import SERIALS
from chaoslib.meter_plans import Damage
from chaoslib.meter_starts import tail
from chaoslib.walk import NO_MOUNT

NO_LOG_FOLDER = "there is no log folder on the card to damage a log in"


class MeterDamage:
    def check_damage_named(self):
        """A state file the walk damaged so that it no longer gives the program what it wrote
        there is named on the start's output by a line that says what was wrong and what the
        meter does instead; a file the walk did not damage is never called damaged."""
        judged, self.folder.damage_judged = self.folder.damage_judged, True
        lines = self.meter.output().splitlines()
        damaged = {name: how for name, how in self.folder.damaged}
        for name in STATE_FILES:
            path = self.folder.file(name)
            said = [line for line in lines if damage_line(path).match(line)]
            if name not in damaged:
                self.w.check(not said, "a file the walk left alone is never named as damaged",
                             f"{name} is as the meter wrote it, and start #{self.state.starts} said: "
                             f"{said[0] if said else ''}")
                continue
            if judged:
                continue
            how = damaged[name]
            if reads_back(name, self.folder.before.get(name), path):
                continue
            self.w.check(bool(said), "a damaged file is named at the next start, with what was wrong and what "
                                     "the meter does instead",
                         f"{name} was {damage_words(how)} before start #{self.state.starts}, and no line of its standard "
                         f"output says so (the README's 'Running it' names the lines)\n" + tail(self.meter.output()))
            size = self.eeprom_size_named()
            if name == "eeprom.bin" and size is not None:
                self.w.check(any(f"({size} bytes instead of 2048)" in line for line in said),
                             "a damaged file is named at the next start, with what was wrong and what the meter "
                             "does instead",
                             f"eeprom.bin holds {size} bytes, and the start said: {said[0]}")

    def eeprom_size_named(self):
        path = self.folder.file("eeprom.bin")
        if os.path.islink(path) or not os.path.isfile(path):
            return None
        size = os.path.getsize(path)
        return size if size != 2048 else None

    def check_lock(self):
        """A lock file the walk replaced never leads the meter outside the run folder: a link's
        file is left as it was, and a link to nothing is never followed to make its file."""
        kind = self.folder.lock_kind
        if kind in ("dangling", "outside"):
            target = self.folder.nowhere(LOCK_FILE)
            self.w.check(not os.path.lexists(target), "the meter never makes a lock file's link target",
                         f"veltrix.lock was a link to nothing ({target}); after start #{self.state.starts} that file "
                         "is there")
        if kind == "link":
            self.w.check(self.folder.lock_decoy_intact(), "the meter never writes through a lock file's link",
                         f"veltrix.lock was a link to {self.folder.lock_decoy}; after start #{self.state.starts} that "
                         "file is no longer as the walk wrote it")

    def apply_damage(self, damage):
        """Resolves a drawn damage against the run folder as it is now, and applies it."""
        logs = os.path.join("Removable Disk", LOG_FOLDER)
        if damage.target == LOG_FOLDER:
            damage.name = logs
            damage.how = damage.folder_kind if os.path.isdir(self.folder.file(logs)) else "folder"
        elif damage.target == "a log":
            if not os.path.isdir(self.folder.file(logs)):
                self.w.not_taken("between starts: damage a log", NO_LOG_FOLDER)
                return
            names = sorted(os.listdir(self.folder.file(logs)))
            if names and damage.log_kind != "folder":
                damage.name, damage.how = os.path.join(logs, names[int(damage.pick * len(names))]), damage.log_kind
            else:
                # A folder where the next log would go.
                serial = SERIALS.get(self.state.head, "123456")
                damage.name, damage.how = os.path.join(logs, f"{serial}_{len(names) + 1:02d}.txt"), "folder"
        elif damage.target in PORT_NAMES:
            damage.name, damage.how = damage.target, "file"
        else:
            damage.name, damage.how = damage.target, damage.kind
        self.w.step(f"between starts: damage {self.folder.damage(damage)}")
        if damage.name == "eeprom.bin":
            self.eeprom.damaged(self.folder.image_content())
            self.state.settings = None
        if damage.name == "rtc-offset":
            self.clock.forget("the walk damaged rtc-offset")

    def apply_lock(self, kind):
        damage = Damage.__new__(Damage)
        damage.name, damage.how = LOCK_FILE, kind
        what = f"between starts: the lock file replaced ({kind})"
        try:
            self.folder.damage(damage)
        except PrivilegeRefused as refusal:
            self.w.cannot(what, NO_MOUNT, str(refusal))
            return
        self.w.step(what)

    def undo_damages(self):
        names = self.folder.undo_damage()
        self.eeprom.between_starts("eeprom.bin" in names)
        return names


def damage_line(path):
    """A start's line that names a kept file it could not take back: the file, what was wrong,
    and what the meter does instead."""
    return re.compile(r"^veltrix: .*" + re.escape(path) + r" (cannot be read|was damaged) \(.+\): \S.*$")


def kept_number(content):
    """The number a clock offset or firmware file begins with, as the program reads it."""
    match = re.match(rb"\s*(-?[0-9]+)", content or b"")
    return int(match.group(1)) if match else None


# Who keeps lines in head-settings: each simulated sensor (type and serial number) and the
# instrument; and the groups a save writes.
SETTINGS_OWNERS = (b"TH-123456", b"TH-223344", b"TH-334455", b"SI-456789", b"PY-345678", b"instrument")
SETTINGS_GROUPS = (b"settings", b"calibration", b"response", b"instrument")
SETTINGS_LINE = re.compile(rb"^(\S+) (\S+) ([A-Za-z_]{2,4})( [^ ]+)*$")


def visibly_damaged_settings(content):
    """Whether the meter can see that a head-settings file is not one its head wrote: it holds no
    line, or a line that is no owner's save (a line cut short of its command, garbage). A file
    that lost whole lines, or holds a line cut to another value, looks as the head may have
    written it: whether that is named is the meter's to see, not the walk's to demand."""
    lines = [line for line in (content or b"").split(b"\n") if line.strip()]
    if not lines:
        return True
    for line in lines:
        match = SETTINGS_LINE.match(line)
        if not match or match.group(1) not in SETTINGS_OWNERS or match.group(2) not in SETTINGS_GROUPS:
            return True
    return False


def reads_back(name, before, path):
    """Whether a state file the walk damaged still gives the program what it could take for its
    own (a file it never wrote, or one removed or linked to a copy, is a fresh start, not damage):
    only where it does not may the walk demand that the start names it."""
    if os.path.isdir(path):
        return before is None
    try:
        with open(path, "rb") as f:
            content = f.read()
    except OSError:
        return True
    if name == "eeprom.bin":
        # The one damage the program can see in an image: its size.
        return len(content) == 2048
    if name in ("rtc-offset", "head-firmware"):
        # A file that still begins with a number is a clock offset or a version; one that holds
        # no number is damaged.
        return kept_number(content) is not None or before is None
    return before is None or not visibly_damaged_settings(content)


def damage_words(how):
    return {"cut": "cut short", "grow": "grown", "garble": "garbled", "empty": "emptied",
            "folder": "replaced by a folder", "dangling": "replaced by a link to nothing",
            "link": "replaced by a link to a copy",
            "file": "replaced by a plain file"}.get(how, how)
