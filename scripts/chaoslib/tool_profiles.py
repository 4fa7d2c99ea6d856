"""The profiles the tool's walk writes into its program folder, and what each promises.

Each profile is built from the sample beside the tool (its images and memory script) and a
record of the walk's own: its folder name (some not ASCII), its operation lines (enabled,
doubled, reordered, of types the tool does not run, with blanks around `=`), which chips its
command lists name, and the state of each file (whole, emptied, cut, garbled, random, missing,
or led by a byte-order mark). From that record alone the walk knows whether the tool must refuse
the profile, which operations run, and how a chip's run on them must end."""

import hashlib
import os
import random
import shutil
from dataclasses import dataclass, field

from chaoslib import tool_encodings
from chaoslib.tool_state import image_of
from chaoslib.walk import set_immutable


BOM = b"\xef\xbb\xbf"
XML_FILES = ("ucl.xml", "meminit.xml")
DAMAGES = ("empty", "cut", "garbled", "random", "missing")
NOT_RUN_TYPES = ("UPDATE", "COPY", "LOAD", "OTP")

# Names a production line may give, as the file system holds them (UTF-8): the first of each
# list is the sample's, the ASCII ones come more often than the others.
PROFILE_NAMES = ["SimUpdate", "Alpha", "Beta", "Line-2", "Линия3", "Mise_à_jour", "Ünïcödé-Profil", "Обновление 2"]
UTP_FOLDERS = ["OsUpdate", "Update2", "Обновление", "Mise_à_jour", "Prog é"]
KT_FOLDERS = ["RomLoad", "Flash2", "ЗагрузкаПЗУ", "Chargé"]
FIRMWARE_NAMES = ["firmware.bin", "fw2.bin", "прошивка.bin", "micrologiciel_é.bin"]


def draw_name(rng, names):
    """A name of the list: ASCII three times in four."""
    ascii_names = [name for name in names if name.isascii()]
    other = [name for name in names if not name.isascii()]
    return rng.choice(ascii_names if rng.random() < 0.75 else other)


FLASH_SECTOR = 512  # what a chip's RAM kernel programs its flash in, as its kernel commands take it

# How a damaged file that the checks let through ends a chip's run that uses it.
RUN_DAMAGE = {
    ("firmware", "cut"): "fail", ("firmware", "random"): "fail",
    ("updater", "cut"): "fail-bulk", ("updater", "random"): "fail-bulk",
    ("kernel", "cut"): "fail", ("kernel", "random"): "fail",
}


@dataclass
class OpFolder:
    kind: str  # "utp" or "kt"
    name: str
    list_name: str
    serves: tuple  # (model, chip) the list's ROM or recovery device is
    firmware_name: str = "firmware.bin"
    xml_bom: bool = False
    xml_encoding: str = ""  # ucl.xml saved in another encoding (tool_encodings), declared as it is
    # file role -> damage (absent: whole); roles: ucl, meminit, updater, firmware, kernel, image
    damage: dict = field(default_factory=dict)

    def files(self):
        """role -> file name in the folder."""
        if self.kind == "utp":
            return {"ucl": "ucl.xml", "updater": "updater.sb", "firmware": self.firmware_name}
        return {"ucl": "ucl.xml", "meminit": "meminit.xml", "kernel": "kernel.bin", "image": "image.nb0"}

    def valid(self):
        """Whether the checks at load must let the operation run."""
        for role, damage in self.damage.items():
            if role in ("ucl", "meminit") or damage in ("empty", "missing"):
                return False
        return True

    def path_for(self, model, chip):
        """The path a chip takes through this folder's list, or None when the list does not
        name it."""
        if (model, chip) != self.serves:
            return None
        if self.kind == "kt":
            return "kt"
        return {"rom-bulk": "utp-bulk", "rom-hid": "utp-hidrom", "hid-recovery": "utp-hidrec"}[model]

    def run_damage(self, path):
        """'fail' when a damaged file the checks pass makes every run on `path` fail, 'any' when
        either end is right, '' when every file the path uses is whole."""
        verdict = ""
        for role, damage in self.damage.items():
            effect = RUN_DAMAGE.get((role, damage), "any")
            if effect == "fail-bulk":
                effect = "fail" if path == "utp-bulk" else "any"
            if effect == "fail":
                return "fail"
            verdict = "any"
        return verdict


@dataclass
class OpLine:
    type: str
    folder: str
    timeout: int
    enabled: bool
    spaced: bool = False

    def text(self):
        if self.spaced:
            return f"{self.type} = {self.folder} , {self.timeout} , {int(self.enabled)}"
        return f"{self.type}={self.folder},{self.timeout},{int(self.enabled)}"


@dataclass
class Profile:
    folder: str
    number: int
    version: int = 2
    lines: list = field(default_factory=list)
    folders: dict = field(default_factory=dict)  # name -> OpFolder
    bom: bool = False
    crlf: bool = True
    ini_damage: str = ""  # "", "empty", "garbled", "cut"
    encoding: str = ""  # player.ini saved in another encoding (tool_encodings)
    ini_lock: str = ""  # player.ini made "read-only" (0444) or "immutable"

    def valid(self):
        return not self.ini_damage and self.version >= 2

    def uncertain(self):
        """Why the tool may either run this profile or refuse it naming an encoding, or '': a
        `player.ini` in UTF-16, or in Windows-1252 naming folders whose names are not ASCII, and
        a `ucl.xml` of an enabled operation in UTF-16 without a byte-order mark (the README
        promises a list with its mark is read)."""
        if tool_encodings.is_utf16(self.encoding):
            return f"player.ini in {self.encoding}"
        if self.encoding and not all(name.isascii() for name in self.folders):
            return f"player.ini in {self.encoding} naming folders that are not ASCII"
        for line in self.lines:
            folder = self.folders.get(line.folder)
            if line.enabled and folder and folder.xml_encoding == tool_encodings.UTF16_BARE:
                return f"{folder.name}/ucl.xml in {folder.xml_encoding}"
        return ""

    def runnable_operations(self):
        """The operations that run, in order: enabled, of a type the tool runs, whose folder
        passes the checks."""
        if not self.valid():
            return []
        ops = []
        for line in self.lines:
            if not line.enabled or line.type not in ("UTP_UPDATE", "KT_UPDATE"):
                continue
            folder = self.folders.get(line.folder)
            if folder and folder.valid() and folder.kind == ("utp" if line.type == "UTP_UPDATE" else "kt"):
                ops.append(folder)
        return ops

    def refused(self):
        return not self.runnable_operations()

    def list_names(self):
        return {folder.list_name for folder in self.folders.values()}

    def served(self):
        """(model, chip) pairs an operation that runs updates."""
        return sorted({op.serves for op in self.runnable_operations()})

    def first_serves(self, model, chip):
        """Whether the first operation that runs updates the chip: its list then ends on its own."""
        ops = self.runnable_operations()
        return bool(ops) and ops[0].path_for(model, chip) is not None

    def chip_outcome(self, model, chip):
        """(path, outcome) of a clean chip's run: outcome 'pass' (it must pass), 'fail' (it must
        not pass) or 'any'; path None when no operation that runs names the chip."""
        ops = self.runnable_operations()
        serving = [op for op in ops if op.path_for(model, chip)]
        if not ops or not serving:
            return None, "fail"
        first = ops[0]
        path = first.path_for(model, chip)
        if path is None:
            # The first operation does not know the chip: its panel waits as for an unknown one.
            return serving[0].path_for(model, chip), "any"
        damage = first.run_damage(path)
        if damage:
            return path, damage
        if model == "rom-bulk" and chip != 8 and path == "utp-bulk":
            return path, "any"  # the sample updater is built for chip type 8
        if path == "kt" and any(op.path_for(model, chip) for op in ops[1:]):
            return path, "any"  # a chip running its kernel is no ROM for a later operation
        return path, "pass"

    def images_for(self, model, chip):
        """[(path, folder)] of every operation that runs and names the chip: what a chip may end
        with when its panel passes it."""
        return [(op.path_for(model, chip), op) for op in self.runnable_operations() if op.path_for(model, chip)]

    def describe(self):
        lines = ", ".join(line.text() for line in self.lines)
        folders = "; ".join(
            f"{f.name}: {f.kind} for {f.serves[0]} {f.serves[1]}" +
            (f" damaged {f.damage}" if f.damage else "") + (" xml-bom" if f.xml_bom else "") +
            (f" ucl.xml in {f.xml_encoding}" if f.xml_encoding else "")
            for f in self.folders.values())
        state = f"VERSION={self.version}" + (" bom" if self.bom else "") + (
            f" player.ini {self.ini_damage}" if self.ini_damage else "") + (
            f" player.ini in {self.encoding}" if self.encoding else "") + (
            f" player.ini {self.ini_lock}" if self.ini_lock else "")
        return f"'{self.folder}' ({state}) [{lines}] {folders}"


def lock(path, how):
    """Makes the file read-only (0444) or immutable; '' or why not."""
    if how == "read-only":
        os.chmod(path, 0o444)
    elif how == "immutable":
        return set_immutable(path, True)
    return ""


def unlock(path):
    if os.path.isfile(path):
        set_immutable(path, False)
        os.chmod(path, 0o644)


def own_image(sample, tag):
    """The sample image with its last 16 bytes made the operation's own, so that what a chip ends
    with tells which profile's operation ran on it. The seal at the image's start (its marker and
    length) stays as the builders wrote it."""
    mark = hashlib.sha256(tag.encode("utf-8")).digest()[:16]
    return sample[:-16] + mark


def damage_bytes(rng, data, damage, xml):
    if damage == "empty":
        return b""
    if damage == "random":
        return bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 600))).replace(b"<", b"\x00")
    if damage == "cut":
        end = data.rfind(b"</") if xml else len(data)
        return data[:rng.randint(1, max(1, end - 1))]
    # garbled: bytes overwritten in the middle; in XML a '<' no name may follow, which no parser takes
    start = rng.randint(len(data) // 4, max(len(data) // 4, 3 * len(data) // 4))
    junk = bytes(rng.getrandbits(8) for _ in range(rng.randint(4, 40)))
    if xml:
        junk = b"<\x01" + junk
    return data[:start] + junk + data[start + len(junk):]


class ProfileSet:
    """The walk's profiles in `program_dir`/Profiles, rewritten between the tool's starts."""

    def __init__(self, sample_dir, program_dir):
        self.root = os.path.join(program_dir, "Profiles")
        self.sample = {}
        for folder, names in (("OsUpdate", ("updater.sb", "firmware.bin")),
                              ("RomLoad", ("meminit.xml", "kernel.bin", "image.nb0"))):
            for name in names:
                with open(os.path.join(sample_dir, "SimUpdate", folder, name), "rb") as sample:
                    self.sample[name] = sample.read()
        self.profiles = []
        self.written = {}  # path -> bytes the walk wrote last (None: a folder)

    def firmware_size(self):
        return len(self.sample["firmware.bin"])

    def image(self, profile, folder):
        """LENGTH:CRC of the image a chip gets from this operation folder of the profile as the
        walk wrote it (the firmware an update writes, the flash image a ROM load programs); ''
        when the file is not there."""
        name = folder.files()["firmware" if folder.kind == "utp" else "image"]
        data = self.written.get(os.path.join(self.root, profile.folder, folder.name, name))
        if data and folder.kind == "kt":
            # The RAM kernel programs the flash in whole sectors: the last one holds the image's
            # tail and zeros to its end, a cut image as much as a whole one.
            data += bytes(-len(data) % FLASH_SECTOR)
        return image_of(data) if data else ""

    def add(self, rng, folder, serves_utp, serves_kt):
        number = len(self.profiles) + 1
        utp = OpFolder("utp", draw_name(rng, UTP_FOLDERS), f"Update{number}", serves_utp)
        kt = OpFolder("kt", draw_name(rng, KT_FOLDERS), f"Rom{number}", serves_kt)
        if rng.random() < 0.3:
            utp.firmware_name = draw_name(rng, FIRMWARE_NAMES)
        profile = Profile(folder, number)
        profile.folders = {utp.name: utp, kt.name: kt}
        profile.lines = [OpLine("UTP_UPDATE", utp.name, 30, True), OpLine("KT_UPDATE", kt.name, 60, False)]
        self.profiles.append(profile)
        return profile

    # ---- writing

    def write_all(self):
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        self.written = {}
        for profile in self.profiles:
            self.write(profile)

    def write(self, profile):
        """Writes the profile's files as the walk's record has them; '' or why its player.ini could
        not be locked as drawn (making a file immutable needs a privilege)."""
        base = os.path.join(self.root, profile.folder)
        unlock(os.path.join(base, "player.ini"))
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(base)
        for path in [p for p in self.written if p == base or p.startswith(base + os.sep)]:
            del self.written[path]
        self.written[base] = None
        self._put(os.path.join(base, "player.ini"), self.player_ini(profile), None)
        for folder in profile.folders.values():
            where = os.path.join(base, folder.name)
            os.makedirs(where)
            self.written[where] = None
            for role, name in folder.files().items():
                self._put(os.path.join(where, name), self.file_bytes(folder, role), folder.damage.get(role))
        return lock(os.path.join(base, "player.ini"), profile.ini_lock)

    def unlock_all(self):
        for profile in self.profiles:
            unlock(os.path.join(self.root, profile.folder, "player.ini"))

    def _put(self, path, data, damage):
        if damage == "missing":
            return
        with open(path, "wb") as out:
            out.write(data)
        self.written[path] = data

    def player_ini(self, profile):
        end = "\r\n" if profile.crlf else "\n"
        lines = ["; Written by the chaos walk.", "[PROFILE]", f"VERSION={profile.version}",
                 f"PLAYER={profile.folder}", "", "[OPERATIONS]"]
        lines += [line.text() for line in profile.lines]
        for folder in profile.folders.values():
            lines += ["", f"[{folder.name}]", f"UCL_INSTALL_SECTION={folder.list_name}"]
        data = tool_encodings.encode(end.join(lines) + end, profile.encoding)
        if data is None:  # no form in that encoding: the walk's draw saves it in UTF-8
            profile.encoding = ""
            data = (end.join(lines) + end).encode("utf-8")
        if profile.bom and not profile.encoding:
            data = BOM + data
        damage = profile.ini_damage
        if damage == "empty":
            return b""
        if damage == "garbled":
            return bytes((b * 7 + 13) & 0xFF for b in data)  # no text left, nor any VERSION
        if damage == "cut":
            # Cut before its VERSION, in whatever encoding the file is saved.
            codec = {tool_encodings.UTF16_BOM: "utf-16-le", tool_encodings.UTF16_BARE: "utf-16-le",
                     tool_encodings.UTF16BE_BOM: "utf-16-be"}.get(profile.encoding, "ascii")
            return data[:data.index("VERSION".encode(codec))]
        return data

    def file_bytes(self, folder, role):
        name = folder.files()[role]
        if role == "ucl":
            data = self.ucl_xml(folder)
        elif role in ("updater", "kernel", "meminit"):
            data = self.sample[name]
        else:
            data = own_image(self.sample["firmware.bin" if role == "firmware" else "image.nb0"], folder.list_name)
        if role in ("ucl", "meminit") and folder.xml_bom:
            data = BOM + data.replace(b'encoding="windows-1252"', b'encoding="UTF-8"')
        elif role == "ucl" and folder.xml_encoding:
            text = self.ucl_text(folder).replace('encoding="windows-1252"', 'encoding="UTF-16"')
            data = tool_encodings.encode(text, folder.xml_encoding) or data
        damage = folder.damage.get(role)
        if damage and damage != "missing":
            data = damage_bytes(self._rng_for(folder, role), data, damage, role in ("ucl", "meminit"))
        return data

    @staticmethod
    def _rng_for(folder, role):
        """The damage a file gets follows from what was drawn (folder, file, damage) alone."""
        return random.Random(f"{folder.name}/{role}/{sorted(folder.damage.items())}")

    def ucl_xml(self, folder):
        text = self.ucl_text(folder)
        try:
            return text.encode("cp1252")
        except UnicodeEncodeError:
            return text.replace('encoding="windows-1252"', 'encoding="UTF-8"').encode("utf-8")

    def ucl_text(self, folder):
        """The list as text, declared Windows-1252."""
        model, chip = folder.serves
        if folder.kind == "kt":
            body = (
                '  <CFG>\n'
                '    <STATE name="BootStrap" dev="ROM"/>\n'
                f'    <DEV name="ROM" vid="1234" pid="{0x100 + chip:04X}"/>\n'
                '  </CFG>\n'
                f'  <LIST name="{folder.list_name}" desc="Programming the simulated chip\'s flash">\n'
                '    <CMD type="find" body="BootStrap" timeout="10">Waiting for the ROM</CMD>\n'
                '    <CMD type="init" file="meminit.xml">Initialising memory</CMD>\n'
                '    <CMD type="load" file="kernel.bin" address="0x10000000" loadSection="APP" '
                'setSection="APP">Loading the RAM kernel</CMD>\n'
                '    <CMD type="jump">Starting the RAM kernel</CMD>\n'
                '    <CMD type="rklCmd" body="FlashInit">Preparing the flash</CMD>\n'
                '    <CMD type="program" file="image.nb0" address="0">Programming the flash</CMD>\n'
                '  </LIST>\n')
        else:
            if model == "rom-bulk":
                first, dev = "BootStrap", f'<DEV name="ROM" vid="1234" pid="{0x100 + chip:04X}"/>'
            elif model == "rom-hid":
                first, dev = "Recovery", f'<DEV name="ROM" vid="1234" pid="{0x400 + chip:04X}"/>'
            else:
                vid = "1234" if chip == 1 else "1236"
                first, dev = "Recovery", f'<DEV name="ROM" vid="{vid}" pid="0301"/>'
            jump = '' if model == "hid-recovery" else '    <CMD type="jump">Starting updater</CMD>\n'
            body = (
                '  <CFG>\n'
                f'    <STATE name="{first}" dev="ROM"/>\n'
                '    <STATE name="Updater" dev="UPD"/>\n'
                '    <STATE name="Finished" dev="DONE"/>\n'
                f'    {dev}\n'
                '    <DEV name="UPD" vid="1234" pid="0200"/>\n'
                '    <DEV name="DONE" vid="1235" pid="0001"/>\n'
                '  </CFG>\n'
                f'  <LIST name="{folder.list_name}" desc="Updating the simulated chip">\n'
                f'    <CMD type="boot" body="{first}" file="updater.sb" timeout="10">Loading updater</CMD>\n'
                f'{jump}'
                '    <CMD type="find" body="Updater" timeout="10">Waiting for updater</CMD>\n'
                '    <CMD type="push" body="erase">Erasing</CMD>\n'
                f'    <CMD type="push" body="write @FILESIZE" file="{folder.firmware_name}">Writing firmware</CMD>\n'
                '    <CMD type="pull" body="dump" file="dump.bin">Reading back</CMD>\n'
                '    <CMD type="drop" body="reboot">Restarting</CMD>\n'
                '    <CMD type="find" body="Finished" timeout="10">Waiting for the finished device</CMD>\n'
                '  </LIST>\n')
        return '<?xml version="1.0" encoding="windows-1252"?>\n<UCL>\n' + body + '</UCL>\n'

    # ---- checking

    def changed_files(self):
        """Files and folders under Profiles that differ from what the walk wrote: (path, what)."""
        found = []
        seen = set()
        for folder, dirs, files in os.walk(self.root):
            for name in dirs + files:
                path = os.path.join(folder, name)
                seen.add(path)
                if path not in self.written:
                    found.append((path, "was not written by the walk"))
                elif self.written[path] is not None:
                    with open(path, "rb") as current:
                        if current.read() != self.written[path]:
                            found.append((path, "differs from what the walk wrote"))
        for path in self.written:
            if path not in seen:
                found.append((path, "is gone"))
        return found
