"""The meter's run folder as the chaos walk changes it: its card (the "Removable Disk" folder:
pulled, put back, filled, a small card of its own), and its state files damaged, or replaced by
folders or links, between starts.

Nothing here writes outside the walk's folder: links point into it ("decoys"), a filled card is a
small tmpfs mounted on the card's folder (a few hundred kB), and the filler is sized to the card.
Mounting needs the privilege to mount (CI runs as root); without it the walk names the steps it
cannot take.
"""

import os
import shutil
import subprocess

from chaoslib.walk import set_immutable

CARD = "Removable Disk"
LOG_FOLDER = "Log Files"
STATE_FILES = ("eeprom.bin", "rtc-offset", "head-settings", "head-firmware")
PORT_NAMES = ("usb", "rs232", "usb-stream")
FILLER = "filler.bin"
LOCK_FILE = "veltrix.lock"


def can_mount(scratch):
    """Whether this machine lets the walk mount a small tmpfs (tried on a folder of its own)."""
    os.makedirs(scratch, exist_ok=True)
    try:
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", scratch],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return False
    if done.returncode != 0:
        return False
    subprocess.run(["umount", "-l", scratch], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return True


class PrivilegeRefused(Exception):
    """The machine refused what the walk needs a privilege for (a mount, chattr +i)."""


class RunFolder:
    def __init__(self, path, decoys):
        self.path = path
        self.decoys = decoys
        self.card = os.path.join(path, CARD)
        self.mounted = []  # tmpfs cards the walk mounted and has not unmounted
        self.pulled = []  # folders of cards pulled out (moved aside), where their logs stay
        self.damaged = []  # (name, how) of the damages since they were last undone
        # Whether a start has judged the damages: the meter rewrites its files as it runs, so a
        # later start on the same damages (a restart with nothing in between) has nothing to name.
        self.damage_judged = False
        self.before = {}  # name: what a damaged file held before (None: no file)
        self._undo = []
        self._kept = 0  # copies kept so far: each has a name of its own
        self.lock_kind = None  # what the walk put in the lock file's place, until undone
        self.lock_decoy = None  # the file a lock file's link leads to
        self._decoy_content = None
        os.makedirs(decoys, exist_ok=True)

    def file(self, name):
        return os.path.join(self.path, name)

    # --- the card

    def card_in(self):
        return os.path.isdir(self.card)

    def card_is_tmpfs(self):
        return self.card in self.mounted

    def mount_card(self, kilobytes):
        """Puts in a small card of its own: a tmpfs on the card's folder."""
        os.makedirs(self.card, exist_ok=True)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={kilobytes}k,mode=0755", "tmpfs", self.card],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)
        if done.returncode != 0:
            raise PrivilegeRefused(f"mount a tmpfs card: {done.stderr.decode(errors='replace').strip()}")
        self.mounted.append(self.card)

    def pull_card(self, number):
        """Pulls the card out: a tmpfs card is unmounted (lazily: the meter may hold it open), a
        folder is moved aside, where its logs stay to be checked."""
        if self.card_is_tmpfs():
            subprocess.run(["umount", "-l", self.card], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.mounted.remove(self.card)
            try:
                os.rmdir(self.card)
            except OSError:
                pass
            return "unmounted"
        aside = f"{self.card}.pulled-{number}"
        os.rename(self.card, aside)
        self.pulled.append(aside)
        return f"moved to {os.path.basename(aside)}"

    def put_back_card(self):
        """Puts a card back: the last card pulled out, or a new empty one."""
        if self.pulled:
            os.rename(self.pulled.pop(), self.card)
        else:
            os.makedirs(self.card)

    def fill_card(self, leave):
        """Fills a tmpfs card but for `leave` bytes."""
        free = os.statvfs(self.card)
        room = free.f_bavail * free.f_frsize
        with open(os.path.join(self.card, FILLER), "ab") as filler:
            filler.write(b"\0" * max(0, room - leave))
        return room

    def empty_filler(self):
        try:
            os.remove(os.path.join(self.card, FILLER))
            return True
        except OSError:
            return False

    def release(self):
        """What the walk leaves behind: nothing mounted, nothing immutable."""
        self.unmount_all()
        lock = self.file(LOCK_FILE)
        if os.path.isfile(lock) and not os.path.islink(lock):
            set_immutable(lock, False)

    def unmount_all(self):
        for mount in reversed(self.mounted):
            subprocess.run(["umount", "-l", mount], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.mounted.clear()

    def log_files(self):
        """Every log file there is: on the card and on the cards pulled out."""
        files = []
        for card in [self.card] + self.pulled:
            folder = os.path.join(card, LOG_FOLDER)
            try:
                names = sorted(os.listdir(folder))
            except OSError:
                continue
            for name in names:
                path = os.path.join(folder, name)
                if name.endswith(".txt") and os.path.isfile(path) and not os.path.islink(path):
                    files.append(path)
        return files

    # --- damage between starts

    def damage(self, damage):
        """Damages one file of the run folder as drawn (a Damage); returns what it did. Kinds: cut,
        grow, garble, empty, folder, link (to a decoy copy), dangling (a link to nothing), remove,
        file (a plain file in place of a socket or folder); and for the lock file also read-only,
        immutable (chattr +i) and outside (a link to nothing outside the run folder)."""
        name, how = damage.name, damage.how
        path = self.file(name)
        content = self._content(path)
        self.before.setdefault(name, content if os.path.isfile(path) else None)
        if how == "link" and not os.path.isfile(path) and name != LOCK_FILE:
            how = "dangling"  # a link to a copy of nothing
        self._keep(name, path)
        if how == "cut":
            self._replace(path, content[:int(damage.fraction * len(content))])
        elif how == "grow":
            self._replace(path, content + damage.noise)
        elif how == "garble":
            data = bytearray(content or b"\0" * 16)
            for fraction, byte in damage.changes:
                data[int(fraction * len(data))] = byte
            self._replace(path, bytes(data))
        elif how == "empty":
            self._replace(path, b"")
        elif how == "folder":
            self._remove(path)
            os.makedirs(path)
        elif how == "link":
            decoy = self.decoy(name)
            if name == LOCK_FILE:
                content = b"a decoy the meter must leave as it is\n"
                self.lock_decoy, self._decoy_content = decoy, content
            with open(decoy, "wb") as f:
                f.write(content)
            self._remove(path)
            os.symlink(decoy, path)
        elif how in ("dangling", "outside"):
            self._remove(path)
            os.symlink(self.nowhere(name), path)
        elif how == "remove":
            self._remove(path)
        elif how == "file":
            self._remove(path)
            with open(path, "wb") as f:
                f.write(b"not what it should be\n")
        elif how in ("read-only", "immutable"):
            if not os.path.isfile(path) or os.path.islink(path):
                self._replace(path, b"")
            os.chmod(path, 0o444)
            refusal = set_immutable(path, True) if how == "immutable" else ""
            if refusal:
                raise PrivilegeRefused(f"{path}: {refusal}")
        else:
            raise ValueError(how)
        if name == LOCK_FILE:
            self.lock_kind = how
        self.damaged.append((name, how))
        self.damage_judged = False
        return f"{name}: {how}"

    def lock_decoy_intact(self):
        try:
            with open(self.lock_decoy, "rb") as f:
                return f.read() == self._decoy_content and not os.path.islink(self.lock_decoy)
        except OSError:
            return False

    def image_content(self):
        """What the EEPROM image gives the meter: its bytes, or None where no regular file (or a
        link to one) is."""
        path = self.file("eeprom.bin")
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def decoy(self, name):
        """A new file beside the run folder for a link to lead to."""
        return os.path.join(self.decoys, f"{os.path.basename(name)}.{len(os.listdir(self.decoys))}")

    def nowhere(self, name):
        """A path outside the run folder where nothing is, for a link to lead to: the meter must
        never make it."""
        return os.path.join(self.decoys, f"nothing-for-{os.path.basename(name)}")

    def _content(self, path):
        try:
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    return f.read()
        except OSError:
            pass
        return b""

    def _replace(self, path, content):
        self._remove(path)
        with open(path, "wb") as f:
            f.write(content)

    def _remove(self, path):
        if os.path.isfile(path) and not os.path.islink(path):
            set_immutable(path, False)
        if os.path.islink(path) or os.path.isfile(path) or os.path.exists(path) and not os.path.isdir(path):
            os.remove(path)
        elif os.path.isdir(path):
            shutil.rmtree(path)

    def _keep(self, name, path):
        """Keeps what was there, so that the damage can be undone before the start after next."""
        self._kept += 1
        kept = os.path.join(self.decoys, f"kept-{self._kept}")
        if os.path.islink(path):
            self._undo.append((path, "link", os.readlink(path)))
        elif os.path.isdir(path):
            shutil.copytree(path, kept, symlinks=True)
            self._undo.append((path, "folder", kept))
        elif os.path.isfile(path):
            shutil.copy2(path, kept)
            self._undo.append((path, "file", kept))
        else:
            # Nothing there, or a socket or terminal link the next start makes anew.
            self._undo.append((path, "none", None))

    def undo_damage(self):
        """Puts back what the damages replaced (the files as they were before them); returns the
        names it put back."""
        names = {name for name, _ in self.damaged}
        for path, kind, kept in reversed(self._undo):
            if not os.path.isdir(os.path.dirname(path)):
                continue  # its card was pulled out since: nothing to put back there
            self._remove(path)
            if kind == "link":
                os.symlink(kept, path)
            elif kind == "folder":
                shutil.copytree(kept, path, symlinks=True)
            elif kind == "file":
                shutil.copy2(kept, path)
        for _, kind, kept in self._undo:
            if kind in ("folder", "file"):
                self._remove(kept)
        self._undo.clear()
        self.damaged.clear()
        self.lock_kind = None
        self.damage_judged = False
        self.before.clear()
        return names
