"""Folders the tool cannot write: made read-only, or full, for one start of the tool.

The superuser (CI runs as root) writes through any file mode, so there a read-only folder is a
read-only bind mount of itself, and a full one a tiny tmpfs mounted over it and filled to its
last byte: the real disk is never filled. Others get a folder without write permission, and no
full one (a mount needs root): `unavailable()` names what cannot be taken and why."""

import os
import subprocess

from chaoslib.walk import release_mounts

FULL_TMPFS = "256k"


def is_root():
    return os.geteuid() == 0


def _mount(*arguments):
    result = subprocess.run(["mount", *arguments], capture_output=True, text=True)
    return result.returncode == 0, result.stderr.strip()


def release_all(folder):
    """Unmounts whatever an earlier walk (or this one) left mounted under `folder`."""
    release_mounts(folder)


class FolderTrap:
    """One folder made unwritable; `release()` gives it back as it was."""

    def __init__(self, path, kind):
        self.path = path
        self.kind = kind  # "read-only" or "full"
        self._mounted = False
        self._modes = []
        self.problem = ""

    @staticmethod
    def unavailable(kind):
        """Why a trap of this kind cannot be set here, or ''."""
        if kind == "full" and not is_root():
            return "a full folder is a tiny tmpfs, which only root may mount (the walk runs as uid %d)" % os.geteuid()
        return ""

    def set(self):
        if is_root():
            if self.kind == "read-only":
                ok, error = _mount("--bind", self.path, self.path)
                if ok:
                    self._mounted = True
                    ok, error = _mount("-o", "remount,bind,ro", self.path)
            else:
                kept = {}
                for name in os.listdir(self.path):
                    full = os.path.join(self.path, name)
                    if os.path.isfile(full) and not os.path.islink(full) and os.path.getsize(full) < 8192:
                        with open(full, "rb") as data:
                            kept[name] = data.read()
                ok, error = _mount("-t", "tmpfs", "-o", f"size={FULL_TMPFS},mode=0755", "tmpfs", self.path)
                if ok:
                    self._mounted = True
                    # The small files the tool reads there (the settings) stay; then not one byte more.
                    for name, data in kept.items():
                        with open(os.path.join(self.path, name), "wb") as out:
                            out.write(data)
                    self._fill()
            if not ok:
                self.problem = error
                self.release()
                return False
            return True
        for folder, dirs, files in os.walk(self.path):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                mode = os.stat(name).st_mode & 0o7777
                self._modes.append((name, mode))
                os.chmod(name, mode & ~0o222)
        return True

    def _fill(self):
        """Writes a file until not one byte more goes in."""
        fd = os.open(os.path.join(self.path, ".chaos-filler"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            for size in (65536, 4096, 256, 16, 1):
                try:
                    while os.write(fd, b"\0" * size) == size:
                        pass
                except OSError:
                    pass
        finally:
            os.close(fd)

    def release(self):
        if self._mounted:
            subprocess.run(["umount", "-l", self.path], capture_output=True)
            self._mounted = False
        for name, mode in reversed(self._modes):
            try:
                os.chmod(name, mode)
            except OSError:
                pass
        self._modes = []
