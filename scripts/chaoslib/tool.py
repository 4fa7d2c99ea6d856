"""The tool's chaos model (see scripts/chaos).

The walk starts the tool again and again on the same folders (its run folder, its settings, its
program folder with the walk's own profiles, each operation with images of its own). Between two
starts it changes what an operator, an installer or the system would: the profile chosen and its
files (damaged, in other encodings, locked), the settings (garbled, removed, in other encodings),
the simulated USB world (1, 4 or 16 ports on hubs, chains and several root hubs, every chip
model, no fault, one or two), folders the tool cannot write, what lies at ostrel.lock and the
disk's room. In each start it scans, runs the profile, moves cables in and out of runs, pulls a
hub out mid-run, sends stray words, stops runs and sends Start and Scan while they are stopping
(tool_families), starts second copies beside the first, shows the window and its
configuration sheet (tool_window), and ends the tool by Exit and a signal, SIGINT, SIGTERM, two
signals, kill -9 or a signal as it starts. After each step it checks the promises named in
tool_promises (INV_*) against what it gave: the world's own account of each chip (tool_state), the
chips it put in their ROMs, the profile it chose; a memory soak early in each walk runs 16 chips
many times over and judges the tool's growth per chip.

Every step follows from the seed and the walk's own record; the tool's answers only judge, and a
drawn step that cannot be taken now is logged as not taken."""

import os
import random
import re
import shutil
import time

from chaoslib import tool_copies, tool_encodings, tool_families, tool_folders, tool_handsettings, tool_waiting, \
    tool_world
from chaoslib.tool_folders import FolderTrap
from chaoslib.tool_process import is_sanitized
from chaoslib.tool_profiles import DAMAGES, FIRMWARE_NAMES, KT_FOLDERS, NOT_RUN_TYPES, PROFILE_NAMES, \
    UTP_FOLDERS, OpLine, ProfileSet, draw_name
from chaoslib.tool_promises import END_KINDS, END_WEIGHTS, INV_CLEAN, INV_COUNTED, INV_ENDS, INV_MEMORY, INV_WHOLE
from chaoslib.tool_session import Session
from chaoslib.tool_settings import SettingsFile
from chaoslib.tool_window import INV_WINDOW, WindowWalk
from chaoslib.walk import NO_DEBUGGER, NO_MOUNT



def shared_chip_of(plan):
    """The (model, chip) the second copy sharing the program folder updates: one whose every
    operation meets whole files (a damaged one may fail its run), or None."""
    profile = plan.profile
    for model, chip in profile.served():
        if all(not op.run_damage(op.path_for(model, chip))
               for op in profile.runnable_operations() if op.path_for(model, chip)):
            return model, chip
    return None


# Seeds that take early the paths users found before this round's mends, each at its first start
# (221 and 202: the window; 350: a hub pulled out and plugged back mid-run; 289: Start and Scan
# while a run is stopping; 240: a FIFO as its settings file).
FIXED_SEEDS = [221, 202, 350, 289, 240]

# Steps the walk does not take, and why.
NOT_TAKEN = {
    "the configuration sheet's OK after a change on the Profiles page (so a 0444 or immutable player.ini "
    "written by OK)":
        "an operation is enabled, disabled or moved through its row's right-click menu, which keys do not "
        "reach: the window walk opens the sheet, turns its pages and closes it with OK or Cancel, and "
        "locks player.ini for the starts that read it.",
    "the \"Please press <Stop>\" box (closing the window during a run)":
        "a bare X server has no window manager to ask the window to close.",
    "Stop in the window": "its button is reached only by pointing at pixels: a second Start is the Stop "
                          "standard input has.",
    "a read-only settings file (as against its folder)":
        "the tool replaces the file whole through a sibling in its folder, so the file's own mode "
        "does not keep it from being written (nor does any mode keep root from writing); the "
        "walk makes the folder read-only instead.",
}

CHIP_BYTES = 2048  # the bench goal: memory per chip
SOAK_WARM_UP = 2  # cycles before the first heap sample

# How often the walk draws what: tuned so that a two-minute run reaches most paths.
WEIGHTS = {
    "spaced line": 0.08,  # an operation line with blanks around its '=' and commas
    "natural end": 0.75,  # a run left to end on its own (else stopped after a while)
    "end in a run": 0.12,  # the tool ended during a run
    "stop events": 2,  # weight of a second Start among the events of a run
}


class Plan:
    """What the walk drew for one start of the tool."""

    def __init__(self):
        self.profile = None  # None: the tool chooses (fresh settings)
        self.com = True
        self.panels = 4
        self.readers = ["prompt"] * 16
        self.late_delays = [0.0] * 16  # when a late reader reads, from Start
        self.trap = None  # ("run" or "settings", "read-only" or "full")
        self.world_file = ""
        self.settings_garbled = None  # the bytes written, when the walk garbled the settings
        self.settings_encoding = ""  # the settings saved in another encoding (tool_encodings)
        self.settings_removed = False
        self.settings_fifo = False  # a FIFO stood in the settings file's place
        self.world_encoding = ""
        self.soak = False
        self.soak_cycles = 0
        self.soak_mode = "runs"
        self.lock = None  # what lies at ostrel.lock (tool_copies.LOCK_KINDS)
        self.second = None  # a second copy (tool_copies.SECOND_KINDS)
        self.second_tries = 1
        self.second_own_run = False
        self.shared_world = None  # the second copy's world when it shares the profile folder
        self.early = None  # (signal name, seconds after the start)
        self.disk_room = None  # --sim-disk-room
        self.window = False  # with a display: the window's steps (tool_window)
        self.window_steps = []
        self.family = None  # a run's family (tool_families): a hub pulled mid-run, words while stopping
        self.family_target = None  # the family's hub number, or its held chip's port
        self.side = None  # the source of the draws made apart from the start's own (tool_handsettings)
        self.hand = None  # the settings behind links and edited by hand (tool_handsettings.HandSettings)
        self.settings_lock_kind = None  # what lies at the settings file's lock (tool_handsettings)
        self.settings_lock = None  # its placement, once made


class ToolWalk:
    def __init__(self, w):
        self.w = w
        self.binary = w.binary
        self.sample_dir = os.path.join(os.path.dirname(self.binary), "Profiles")
        if not os.path.isdir(os.path.join(self.sample_dir, "SimUpdate")):
            w.fail("setup", f"no sample profile SimUpdate in {self.sample_dir}, beside the tool")
        self.sanitized = is_sanitized(self.binary)
        # Every bound scales with the build's slowness (a sanitized tool runs some three times
        # slower) and with the machine's load (other walks and builds share its cores).
        load = os.getloadavg()[0] / (os.cpu_count() or 1)
        self.slow = (3.0 if self.sanitized else 1.0) * min(2.0, max(1.0, load))
        w.note(f"bounds scaled by {self.slow:.1f}: " + ("a sanitized build" if self.sanitized else "a release build") +
               f", a load of {load:.2f} per core")
        self.run_bound = 45  # a run's lists end within it: the slowest fault waits 30 s
        self.stop_bound = 40  # a stopped run is idle, a signalled tool ended, within it
        self.idle_end_bound = 5  # an idle tool ended by a signal, within it
        tool_folders.release_all(w.folder)
        rng = w.rng
        # Run folders named as a production line might, ASCII or not.
        self.run_dir = os.path.join(w.folder, rng.choice(["run", "run", "запуск é"]))
        self.settings_dir = os.path.join(w.folder, "settings")
        self.program_dir = os.path.join(w.folder, "program")
        self.worlds_dir = os.path.join(w.folder, "worlds")
        for folder in (self.run_dir, self.settings_dir, self.program_dir, self.worlds_dir):
            os.makedirs(folder, exist_ok=True)
        shutil.copytree(self.sample_dir, os.path.join(self.program_dir, "Profiles"))
        self.settings = SettingsFile(os.path.join(self.settings_dir, "Ostrel.ini"))
        self.profiles = ProfileSet(self.sample_dir, self.program_dir)
        self.environment = dict(os.environ)
        # Freed memory held back for use-after-free checks would pass for growth: a small
        # quarantine keeps the checks and lets the soak judge memory.
        asan = self.environment.get("ASAN_OPTIONS", "")
        self.environment["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "quarantine_size_mb=8:malloc_context_size=8"
        self.environment.pop("DISPLAY", None)
        self.processes = []
        self.traps = []
        self.last_end = None
        self.soaked = False
        self.sessions = 0
        self.window = WindowWalk(self)
        self.display = self.window.display

    # ---- what the judge asks of the walk's folders

    def fail(self, invariant, detail, process=None):
        if process is not None:
            errors = [line for line in process.err.lines() if line.strip()][-6:]
            if errors:
                detail += "\nthe tool's standard error ends:\n  " + "\n  ".join(errors)
        self.w.fail(invariant, detail)

    def temporary_files(self):
        """Files in the settings and run folders that neither the walk nor the tool keeps there."""
        base = os.path.basename(self.settings.path)
        allowed = [re.compile(re.escape(base) + r"(\.damaged(\.\d+)?)?$"), re.compile(r".*lock.*", re.I),
                   re.compile(r"^\.chaos-filler$"), re.compile(r"^ostrel\.log$"), re.compile(r"^dump\d+\.bin$"),
                   re.compile(r"^COM\d+$"), re.compile(r"^usb-world$")]
        found = []
        for folder in (self.settings_dir, self.run_dir):
            try:
                names = os.listdir(folder)
            except OSError:
                continue
            found += [os.path.join(folder, n) for n in names if not any(p.match(n) for p in allowed)]
        return sorted(found)

    def dump_states(self):
        states = {}
        try:
            for name in os.listdir(self.run_dir):
                if name.startswith("dump"):
                    stat = os.stat(os.path.join(self.run_dir, name))
                    states[name] = (stat.st_mtime_ns, stat.st_size)
        except OSError:
            pass
        return states

    def changed_dumps(self, before):
        after = self.dump_states()
        return sorted(n for n, state in after.items() if before.get(n) != state)

    @staticmethod
    def command_texts():
        return {"#Loading updater", "#Starting updater", "#Waiting for updater", "#Erasing", "#Writing firmware",
                "#Reading back", "#Restarting", "#Waiting for the finished device", "#Waiting for the ROM",
                "#Initialising memory", "#Loading the RAM kernel", "#Starting the RAM kernel",
                "#Preparing the flash", "#Programming the flash"}

    # ---- the walk

    def run(self):
        w = self.w
        rng = w.rng
        w.note("steps not taken: " + "; ".join(f"{step}: {why}" for step, why in NOT_TAKEN.items()))
        for kind in ("full",):
            why = FolderTrap.unavailable(kind)
            if why:
                w.note(f"step not taken: a {kind} folder: {why}")
        self.add_profiles(rng)
        self.profiles.write_all()
        self.soak_at = rng.randint(2, 3)
        # Every walk soaks: the starts before the soak's are taken however short the walk (CI's
        # half minute a seed), a replay's step budget still ends it.
        while w.more() or (self.sessions < self.soak_at and w.within_budget()):
            self.sessions += 1
            # Each start draws from a source of its own: what one start drew never moves the next.
            with w.draw(one_step=False) as start_rng:
                self.session(start_rng, self.plan_session(start_rng))

    def add_profiles(self, rng):
        names = ["SimUpdate"]
        count = rng.randint(2, 3)
        while len(names) < count:
            name = draw_name(rng, PROFILE_NAMES[1:])
            if name not in names:
                names.append(name)
        for index, name in enumerate(names):
            utp = ("rom-bulk", 8) if index == 0 else self.draw_utp_serves(rng)
            kt = ("rom-bulk", 8 if index == 0 else rng.randint(1, 8))
            self.profiles.add(rng, name, utp, kt)

    @staticmethod
    def draw_utp_serves(rng):
        return rng.choice([("rom-bulk", 8), ("rom-bulk", 8), ("rom-hid", rng.randint(1, 4)),
                           ("hid-recovery", rng.randint(1, 2))])

    # ---- between two starts

    def plan_session(self, rng):
        w = self.w
        plan = Plan()
        # The soak takes one start, drawn when the walk began: a walk that gets there soaks.
        plan.soak = self.sessions == self.soak_at
        profile = rng.choice(self.profiles.profiles)
        if plan.soak:
            self.soak_profile(rng, profile)
        else:
            for _ in range(rng.choice([0, 1, 1, 2, 3])):
                self.edit_profile(rng, profile)
        problem = self.profiles.write(profile)
        if problem:
            self.w.cannot(f"player.ini of '{profile.folder}' made {profile.ini_lock}", NO_MOUNT, problem)
            profile.ini_lock = ""
        plan.profile = profile
        plan.com = plan.soak or rng.random() < 0.85
        panels = 16 if plan.soak else rng.choices([4, 8, 12, 16, 17, 0], weights=[4, 2, 1, 3, 0.5, 0.5])[0]
        plan.panels = panels if panels in (4, 8, 12, 16) else 4
        bom = not plan.soak and rng.random() < 0.12
        crlf = rng.random() < 0.7
        encoding = rng.choice(tool_encodings.ENCODINGS) if not plan.soak and rng.random() < 0.1 else ""
        settings_change = "" if plan.soak else rng.choices(["", "garbled", "deleted", "fifo"],
                                                                  weights=[0.90, 0.04, 0.03, 0.03])[0]
        w.step(f"profile '{profile.folder}' chosen: {profile.describe()}")
        if settings_change == "garbled":
            w.step("settings: bytes no text holds (the tool must keep them aside and start afresh)")
            plan.settings_garbled = self.settings.garble(rng)
        elif settings_change == "deleted":
            w.step("settings: the file removed (the tool starts afresh)")
            try:
                os.remove(self.settings.path)
            except FileNotFoundError:
                pass
            self.settings.expected = {}
            plan.settings_removed = True
        elif settings_change == "fifo":
            w.step("settings: a FIFO in the file's place (the start must end at once with status 2 and a line)")
            self.settings.make_fifo()
            plan.settings_fifo = True
        else:
            w.step(f"settings: COM verdicts {'on' if plan.com else 'off'}, MaxUSBPorts={panels}, profile "
                   f"'{profile.folder}'" + (", led by a byte-order mark" if bom and not encoding else "") +
                   ("" if crlf else ", LF line ends") + (f", saved in {encoding}" if encoding else ""))
            if not self.settings.write(plan.com, panels, profile.folder, bom=bom, crlf=crlf, encoding=encoding):
                w.not_taken(f"settings saved in {encoding}", "the profile's name has no form in that encoding")
            plan.settings_encoding = self.settings.encoding
            if panels not in (4, 8, 12, 16):
                self.settings.expected.pop(("Options", "MaxUSBPorts"), None)
        if settings_change:
            plan.profile = None
            plan.com = False
            plan.panels = 4
        plan.readers = [rng.choices(["prompt", "late", "never", "stuck"], weights=[7, 2, 0.7, 0.3])[0]
                        for _ in range(16)]
        plan.late_delays = [rng.uniform(0.2, 3.0) for _ in range(16)]
        if plan.soak:
            plan.readers = ["prompt"] * 16
        trap = rng.random()
        if not plan.soak:
            if trap < 0.05:
                plan.trap = ("run", "read-only")
            elif trap < 0.09:
                plan.trap = ("run", "full")
            elif trap < 0.13:
                plan.trap = ("settings", "read-only")
            elif trap < 0.15:
                plan.trap = ("settings", "full")
        if plan.settings_fifo and plan.trap == ("settings", "full"):
            plan.trap = None  # the small disk mounted over the folder would hide the FIFO
        self.plan_families(rng, plan)
        return plan

    def plan_families(self, rng, plan):
        """The paths users found off the common one, drawn for this start: what lies at
        ostrel.lock, a second copy, a stop signal as the tool starts, a disk with little room,
        the world file in another encoding, and the window."""
        if plan.soak:
            plan.soak_cycles = rng.randint(5, 7)
            plan.soak_mode = rng.choice(["runs", "one run"])
            return
        # A walk's first start takes one of these paths more often than not: the paths users
        # found this round are tried early in every walk, also in CI's short ones.
        family = rng.choices(["", "lock", "second", "early", "room", "world encoding", "window"],
                             weights=[1 if self.sessions == 1 else 7, 1.5, 1.5, 0.6, 0.6, 0.6, 2])[0]
        if not family:
            # A run's own families, drawn apart so that the paths above keep their seeds.
            family = rng.choices(["", tool_families.HUB_RUN, tool_families.STOPPING], weights=[2, 1, 1])[0]
        # The families of the settings file and the window's two stop signals draw from a source of
        # their own: the start's other draws stay as they were.
        plan.side = tool_handsettings.side_source(self.w.drawn[-1])
        if not family and self.settings_as_written(plan):
            self.plan_settings_family(plan)
        if family in (tool_families.HUB_RUN, tool_families.STOPPING):
            why = tool_families.why_not(family, plan)
            if why:
                self.w.not_taken(f"the start's family: {family}", why)
            else:
                plan.family = family
        if family == "lock":
            # A read-only or immutable lock let two copies share a run folder before: more often.
            plan.lock = rng.choices(tool_copies.LOCK_KINDS, weights=[1, 1, 2, 2, 1])[0]
        elif family == "second":
            plan.second = rng.choices(tool_copies.SECOND_KINDS, weights=[3, 1, 1])[0]
            plan.second_tries = rng.randint(3, 6)
            plan.second_own_run = rng.random() < 0.4
            if plan.second == tool_copies.SECOND_KINDS[2]:
                hubs, slots = tool_world.draw_topology(rng, rng.randint(1, 2))
                plan.shared_world = (hubs, slots)
        elif family == "early":
            plan.early = (rng.choice(["SIGTERM", "SIGINT"]), rng.uniform(0.0, 0.05))
        elif family == "room":
            plan.disk_room = rng.choice([0, 512 << 10, 3 << 19, 5 << 20, 40 << 20])
        elif family == "world encoding":
            plan.world_encoding = rng.choice(tool_encodings.ENCODINGS)
        elif family == "window":
            plan.window = True
            plan.window_steps = self.window.draw(rng, plan.side)

    @staticmethod
    def settings_as_written(plan):
        """Whether the start's settings are those the walk wrote, in UTF-8, where the tool reads them."""
        return plan.profile is not None and plan.settings_garbled is None and not plan.settings_removed and \
            not plan.settings_fifo and not plan.settings_encoding and (plan.trap is None or plan.trap[0] != "settings")

    def plan_settings_family(self, plan):
        drawn = tool_handsettings.draw(plan.side)
        if drawn is None:
            return
        kind, what = drawn
        if kind == tool_handsettings.HAND_EDITED:
            plan.hand = what
        else:
            plan.settings_lock_kind = what

    def soak_profile(self, rng, profile):
        """A profile that runs whole: its damage undone, one operation enabled."""
        profile.ini_damage = ""
        profile.version = 2
        profile.encoding = ""
        for folder in profile.folders.values():
            folder.damage = {}
            folder.xml_encoding = ""
        kind = rng.choice(["UTP_UPDATE", "KT_UPDATE"])
        utp, kt = (next(f for f in profile.folders.values() if f.kind == k) for k in ("utp", "kt"))
        profile.lines = [OpLine("UTP_UPDATE", utp.name, 30, kind == "UTP_UPDATE"),
                         OpLine("KT_UPDATE", kt.name, 60, kind == "KT_UPDATE")]

    def edit_profile(self, rng, profile):
        w = self.w
        utp, kt = (next(f for f in profile.folders.values() if f.kind == k) for k in ("utp", "kt"))
        kind = rng.choices(["operations", "damage", "restore", "player.ini", "xml-bom", "chips", "names", "encoding",
                            "locked"], weights=[5, 4, 3, 2, 1, 1, 1, 1.5, 1])[0]
        if kind == "operations":
            u, k = utp.name, kt.name
            arrangements = {
                "the update alone": [("UTP_UPDATE", u, 1), ("KT_UPDATE", k, 0)],
                "the ROM load alone": [("UTP_UPDATE", u, 0), ("KT_UPDATE", k, 1)],
                "both": [("UTP_UPDATE", u, 1), ("KT_UPDATE", k, 1)],
                "both, the ROM load first": [("KT_UPDATE", k, 1), ("UTP_UPDATE", u, 1)],
                "the update twice": [("UTP_UPDATE", u, 1), ("UTP_UPDATE", u, 1), ("KT_UPDATE", k, 0)],
                "the ROM load twice": [("UTP_UPDATE", u, 0), ("KT_UPDATE", k, 1), ("KT_UPDATE", k, 1)],
                "none enabled": [("UTP_UPDATE", u, 0), ("KT_UPDATE", k, 0)],
                "only types the tool does not run": [(rng.choice(NOT_RUN_TYPES), u, 1), ("KT_UPDATE", k, 0)],
                "a type the tool does not run, and the ROM load": [(rng.choice(NOT_RUN_TYPES), k, 1),
                                                                   ("KT_UPDATE", k, 1)],
            }
            # The ROM load alone and the update twice are where operations were miscounted and
            # damaged files let through before: drawn twice as often.
            names = sorted(arrangements)
            name = rng.choices(names, weights=[2 if n in ("the ROM load alone", "the update twice") else 1
                                               for n in names])[0]
            profile.lines = [OpLine(t, f, 30 if t != "KT_UPDATE" else 60, bool(e), rng.random() < WEIGHTS["spaced line"])
                             for t, f, e in arrangements[name]]
            w.step(f"profile '{profile.folder}': operations: {name}: " + ", ".join(l.text() for l in profile.lines))
        elif kind == "damage":
            folder = rng.choice([utp, kt])
            # The XML files are read and checked by the tool; the images only go to the chip.
            roles = sorted(folder.files())
            role = rng.choices(roles, weights=[3 if r in ("ucl", "meminit") else 1 for r in roles])[0]
            damage = rng.choice(DAMAGES)
            folder.damage[role] = damage
            w.step(f"profile '{profile.folder}': {folder.name}/{folder.files()[role]} {damage}")
        elif kind == "restore":
            profile.ini_damage = ""
            profile.version = 2
            for folder in profile.folders.values():
                folder.damage = {}
            w.step(f"profile '{profile.folder}': every file whole again")
        elif kind == "player.ini":
            change = rng.choice(["empty", "garbled", "cut", "VERSION=1", "VERSION=3", "byte-order mark",
                                 "LF line ends"])
            if change in ("empty", "garbled", "cut"):
                profile.ini_damage = change
            elif change.startswith("VERSION"):
                profile.version = int(change[-1])
            elif change == "byte-order mark":
                profile.bom = not profile.bom
            else:
                profile.crlf = not profile.crlf
            w.step(f"profile '{profile.folder}': player.ini {change}")
        elif kind == "encoding":
            which = rng.choice(["player.ini", utp.name, kt.name])
            encoding = rng.choice(("",) + tool_encodings.ENCODINGS)
            if which == "player.ini":
                profile.encoding = encoding
            else:
                folder = profile.folders[which]
                folder.xml_encoding = encoding if encoding != tool_encodings.CP1252 else ""
                folder.xml_bom = False
            w.step(f"profile '{profile.folder}': {which if which == 'player.ini' else which + '/ucl.xml'} saved in "
                   f"{encoding or 'UTF-8'}" + ("" if which == "player.ini" or encoding != tool_encodings.CP1252 else
                                              " (as it declares; a list is Windows-1252 by default)"))
        elif kind == "locked":
            profile.ini_lock = rng.choice(["read-only", "immutable", ""])
            w.step(f"profile '{profile.folder}': player.ini " + (f"made {profile.ini_lock}" if profile.ini_lock else
                                                                 "writable again") +
                   " (the tool reads it, and headless never writes it)")
        elif kind == "xml-bom":
            folder = rng.choice([utp, kt])
            folder.xml_bom = not folder.xml_bom
            w.step(f"profile '{profile.folder}': {folder.name}'s XML files " +
                   ("led by a byte-order mark (declared UTF-8)" if folder.xml_bom else "without a byte-order mark"))
        elif kind == "chips":
            if rng.random() < 0.5:
                utp.serves = self.draw_utp_serves(rng)
                w.step(f"profile '{profile.folder}': the update's list names {utp.serves[0]} {utp.serves[1]}")
            else:
                kt.serves = ("rom-bulk", rng.randint(1, 8))
                w.step(f"profile '{profile.folder}': the ROM load's list names rom-bulk {kt.serves[1]}")
        else:
            folder = rng.choice([utp, kt])
            names = UTP_FOLDERS if folder.kind == "utp" else KT_FOLDERS
            new = draw_name(rng, [n for n in names if n != folder.name])
            del profile.folders[folder.name]
            for line in profile.lines:
                if line.folder == folder.name:
                    line.folder = new
            folder.name = new
            profile.folders[new] = folder
            if folder.kind == "utp" and rng.random() < 0.5:
                folder.firmware_name = draw_name(rng, FIRMWARE_NAMES)
            w.step(f"profile '{profile.folder}': operation folder renamed '{new}'" +
                   (f", its firmware '{folder.firmware_name}'" if folder.kind == "utp" else ""))

    def draw_world(self, rng, plan):
        if plan.soak:
            served = plan.profile.served()
            model, chip = served[0]
            hubs, slots = tool_world.draw_topology(rng, 16)
            devices = [tool_world.Device(h, p, model, {"chip": chip} if chip != 8 or model != "rom-bulk" else {})
                       for h, p in slots]
            devices.sort(key=lambda d: (d.hub, d.port))
            return tool_world.World(hubs, devices)
        # A family's chip takes a panel however many panels are shown: at most 3 others beside it.
        count = rng.choices([1, 4, 16], weights=[3, 4, 2])[0] if not plan.family else rng.randint(1, 3)
        served = plan.profile.served() if plan.profile else []
        if plan.profile and not served:
            served = sorted({f.serves for f in plan.profile.folders.values()})
        rate = rng.choice([0.0, 0.2, 0.5])
        world = tool_world.draw_world(rng, count, served, self.profiles.firmware_size(), rate)
        if plan.family:
            tool_families.shape_world(rng, world, plan)
        return world

    def session(self, rng, plan):
        w = self.w
        world = self.draw_world(rng, plan)
        plan.world_file = os.path.join(self.worlds_dir, f"world-{self.sessions}.ini")
        bom = rng.random() < 0.08
        text = world.text(bom=bom and not plan.world_encoding, crlf=rng.random() < 0.3)
        if plan.world_encoding == tool_encodings.CP1252:
            text = "; Prüfplatz 2 – Linie é\r\n" + text  # a comment in the bytes of that code page
        with open(plan.world_file, "wb") as out:
            out.write(tool_encodings.encode(text, plan.world_encoding))
        if bom and not plan.world_encoding:
            w.step("the world file is led by a byte-order mark")
        if plan.world_encoding:
            w.step(f"the world file saved in {plan.world_encoding}: read, or refused naming its encoding")
        if plan.window:
            why = self.window.ready()
            if why:
                w.fail(INV_WINDOW, f"the window's steps cannot be taken: {why}")
        trap = self.set_trap(plan)
        lock = self.place_lock(plan)
        if plan.hand:
            others = [p.folder for p in self.profiles.profiles if p is not plan.profile] or ["Nowhere"]
            plan.hand.prepare(w, plan.side, self.settings, world, plan.panels, plan.side.choice(others),
                              os.path.join(w.folder, "kept settings"))
        if plan.settings_lock_kind:
            plan.settings_lock = tool_handsettings.place_lock(w, self.settings.path, self.worlds_dir,
                                                              plan.settings_lock_kind)
        session = Session(self, world, plan)
        shared = None
        try:
            refusal = start_refusal(plan)
            if plan.early and not plan.settings_fifo:
                session.start_and_signal(*plan.early)
            elif refusal:
                session.start_refused(refusal)
            else:
                session.start()
                self.families(rng, session, lock)
                if plan.second == tool_copies.SECOND_KINDS[2]:
                    shared = self.start_shared(session)
                if plan.soak:
                    self.soak(rng, session)
                elif plan.window:
                    self.window.steps(session, plan.window_steps)
                else:
                    self.steps(rng, session)
                if shared:
                    shared.finish(self.images_of(plan.profile, shared_chip_of(plan)))
                if not session.ended:
                    with self.w.one_step():
                        session.end_session(rng.choices(END_KINDS, weights=END_WEIGHTS)[0], rng)
            self.check_files(session)
            if plan.hand:
                plan.hand.judge_end(w)
        finally:
            session.close()
            if plan.hand:
                plan.hand.undo()
            if plan.settings_lock:
                plan.settings_lock.remove()
            if trap:
                trap.release()
                self.traps.remove(trap)
            if plan.settings_fifo:
                self.settings.remove()  # the walk's own reads of the file must never wait on a FIFO
            if lock:
                lock.remove()

    def set_trap(self, plan):
        if not plan.trap:
            return None
        which, kind = plan.trap
        folder = self.run_dir if which == "run" else self.settings_dir
        why = FolderTrap.unavailable(kind)
        trap = FolderTrap(folder, kind)
        if why or not trap.set():
            self.w.cannot(f"the {which} folder made {kind}", NO_MOUNT, why or trap.problem)
            plan.trap = None
            return None
        self.w.step(f"the {which} folder made {kind}")
        self.traps.append(trap)
        return trap

    def place_lock(self, plan):
        if not plan.lock:
            return None
        if plan.trap and plan.trap[0] == "run":
            # The walk writes the lock into the run folder, which the trap has just made take
            # nothing more: the two drawn together leave the lock out.
            self.w.not_taken(f"ostrel.lock made {plan.lock}", f"the run folder is made {plan.trap[1]}")
            plan.lock = None
            return None
        lock = tool_copies.LockPlacement(self.run_dir, self.worlds_dir, plan.lock)
        if not lock.place():
            self.w.cannot(f"ostrel.lock made {plan.lock}", NO_MOUNT, lock.problem)
            plan.lock = None
            lock.remove()
            return None
        self.w.step(f"ostrel.lock in the run folder is {plan.lock}: the tool holds the folder or ends with a reason")
        return lock

    def families(self, rng, session, lock):
        """What the start's drawn family asks of the copy that runs: a second copy beside it."""
        plan = session.plan
        if plan.hand:
            plan.hand.judge_start(session)
        if plan.settings_lock:
            # A lock file no one may write holds the settings all the same.
            tool_copies.judge_same_settings(session, 1, False)
        if (lock or plan.second) and not session.run_folder_usable():
            # A run folder that takes no file is left unheld on purpose (README): nothing to share.
            self.w.not_taken("a second copy on the run folder", "the run folder takes no file in this start")
            return
        if lock:
            tool_copies.judge_other_settings(session, f"ostrel.lock was {plan.lock}")
            self.w.check(not lock.dangling_target_made(), tool_copies.INV_ONE_COPY,
                         lambda: f"a dangling ostrel.lock link made its target outside the run folder: {lock.target}")
        if plan.second == tool_copies.SECOND_KINDS[0]:
            tool_copies.judge_same_settings(session, plan.second_tries, plan.second_own_run)
        elif plan.second == tool_copies.SECOND_KINDS[1]:
            tool_copies.judge_other_settings(session, "its own settings")

    def start_shared(self, session):
        plan = session.plan
        if plan.profile is None or plan.profile.refused() or plan.profile.uncertain():
            self.w.not_taken("a second copy sharing the program folder", "the profile chosen runs no operation for sure")
            return None
        if shared_chip_of(plan) is None:
            self.w.not_taken("a second copy sharing the program folder",
                             "every chip the profile updates meets a damaged file of its operations")
            return None
        hubs, slots = plan.shared_world
        model, chip = shared_chip_of(plan)
        devices = [tool_world.Device(h, p, model, {"chip": chip}) for h, p in slots]
        world = tool_world.World(hubs, devices)
        return tool_copies.SharedProfiles(session, world.text(), [d.name() for d in devices])

    def images_of(self, profile, chip):
        model, number = chip
        return [(path, self.profiles.image(profile, folder)) for path, folder in profile.images_for(model, number)]

    def check_files(self, session):
        """After the tool ended: its settings whole and as written, the profiles untouched."""
        if session.plan.trap and session.plan.trap[0] == "settings":
            return
        if not session.plan.settings_fifo:  # reading a FIFO would wait for ever
            problem = self.settings.whole()
            self.w.check(not problem, INV_WHOLE, lambda: f"after {self.last_end}: {problem}")
        changed = self.profiles.changed_files()
        self.w.check(not changed, INV_WHOLE, lambda: f"after {self.last_end}, the profiles changed: " +
                     "; ".join(f"{p} {what}" for p, what in changed[:5]))

    # ---- the steps of one start

    def steps(self, rng, session):
        plan = session.plan
        # Drawn from the walk's own record: settings it garbled or removed leave the profile to the tool.
        runs_allowed = plan.settings_garbled is None and not plan.settings_removed
        # The family's run comes first, after a Scan that binds its chip.
        family = tool_families.draw_events(rng, plan, session.world) if plan.family else None
        if family or rng.random() < 0.85:
            with self.w.one_step():
                session.scan()
        for index in range(rng.randint(1, 6)):
            if not self.w.more():
                return  # the walk's budget (or time) is spent: the start ends with the walk
            # Each action is one step, whatever the tool answered to it; a run draws what it
            # draws at its end from a source of its own.
            with self.w.one_step():
                action = "family" if family and index == 0 else \
                    rng.choices(["run", "scan", "hands", "word", "hub"], weights=[6 if runs_allowed else 0, 1, 2, 1, 0.6])[0]
                if action == "family":
                    if plan.profile is None:
                        self.w.not_taken(f"the run of the family {plan.family}", "the tool was left to choose the "
                                                                                  "profile (its settings set aside)")
                        continue
                    self.w.step(f"the family's run: {plan.family}")
                    session.run(random.Random(rng.getrandbits(63)), family, plan.family == tool_families.HUB_RUN,
                                rng.uniform(0.5, 2.0))
                elif action == "run":
                    events = self.draw_events(rng, session)
                    natural = rng.random() < WEIGHTS["natural end"]
                    stop_after = rng.uniform(0.05, 2.0)
                    end = rng.choices(END_KINDS, weights=END_WEIGHTS)[0] if rng.random() < WEIGHTS["end in a run"] else None
                    session.run(random.Random(rng.getrandbits(63)), events, natural, stop_after, end)
                    if end:
                        return
                elif action == "scan":
                    session.scan()
                elif action == "hub":
                    hubs = session.world.external_hubs()
                    kind = rng.choice(["unplug", "plug", "replug", "replug"])
                    hub = rng.choice(hubs) if hubs else None
                    if hub is None:
                        self.w.not_taken(f"a hub: {kind}", "the world has no external hub")
                    else:
                        session.hub_hands(kind, hub, False)
                elif action == "hands":
                    if session.chips:
                        session.hands(rng.choice(["unplug", "plug", "replug"]), rng.choice(session.chips), False)
                else:
                    session.word(self.draw_word(rng))

    def draw_events(self, rng, session):
        events = []
        for _ in range(rng.choice([0, 0, 0, 1, 1, 2, 3])):
            kind = rng.choices(["replug", "unplug", "plug", "?Completed", "Show", "Hide", "junk", "Scan", "Start",
                                "hub"], weights=[3, 3, 2, 1, 1, 1, 1, 1, WEIGHTS["stop events"], 0.7])[0]
            at = rng.choice([rng.uniform(0, 0.3), rng.uniform(0, 1.5), rng.uniform(0.5, 4)])
            target = None
            if kind in ("replug", "unplug", "plug"):
                if not session.chips:
                    continue
                target = rng.choice(session.chips)
            if kind == "hub":
                hubs = session.world.external_hubs()
                kind = "hub " + rng.choice(["unplug", "plug", "replug", "replug"])
                if not hubs:
                    continue
                target = rng.choice(hubs)
            if kind == "junk":
                kind = self.draw_word(rng)
            events.append((at, kind, target))
        events.sort(key=lambda e: e[0])
        return events

    @staticmethod
    def draw_word(rng):
        return rng.choice(["?Completed", "Show", "Hide", "start", "SCAN", "Stat", "\x1b[2J\x07", "é Ω \u200b",
                           "x" * rng.choice([100, 65537, 70000]), "?Completed ?Completed", "\x00\x01\x02"])

    # ---- the memory soak

    def soak(self, rng, session):
        """16 chips run over and over: the heap the tool holds more per chip after a warm-up,
        as its allocator counts it (resident memory moves by megabytes with the allocator's own
        steps and would hide kilobytes per chip). Two ways, drawn: a Start and a Stop per cycle,
        the chips replugged between runs; or one Start, each chip replugged once its list has
        ended, the production way."""
        self.soaked = True
        session.scan()
        if session.plan.soak_mode == "one run":
            self.soak_in_one_run(session)
        else:
            self.soak_between_runs(rng, session)

    def soak_between_runs(self, rng, session):
        w = self.w
        samples = []  # (chips run so far, RSS in kB), for the step log
        heaps = []  # (chips run so far, heap bytes in use)
        chips = 0
        cycles = 0
        while cycles < session.plan.soak_cycles and w.within_budget():
            cycles += 1
            w.step(f"soak cycle {cycles} of {session.plan.soak_cycles}: Start, the lists' end, Stop, every chip "
                   "replugged")
            session.run(rng, [], True, 0)
            chips += len(session.chips)
            samples.append((chips, session.process.rss_kb()))
            if cycles == SOAK_WARM_UP:
                heaps.append((chips, session.process.heap_in_use(self.sanitized, 20 * self.slow)))
            if cycles == session.plan.soak_cycles:
                break  # the last sample as the others: a run ended, before the replugs
            mark = session.process.out.mark()
            for chip in session.chips:
                session.hands("replug", chip, False)
            # Each bound panel says its chip is back ("#ROM Boot Loader", "#USB Input Device"):
            # then the replugs are no longer moves of the next run.
            arrived = session.process.out.wait_for(
                lambda lines: sum(line in ("#ROM Boot Loader", "#USB Input Device") for line in lines) >= 16,
                mark, 10 * self.slow)
            if arrived:
                session.recent = []
        if cycles == session.plan.soak_cycles:
            heaps.append((chips, session.process.heap_in_use(self.sanitized, 20 * self.slow)))
        self.judge_heap(heaps, samples, cycles)

    def soak_in_one_run(self, session):
        w = self.w
        readers = {n: r for n, r in session.readers.items() if n < len(session.chips)}
        w.step("soak: one Start; each time all 16 lists have ended, every chip is replugged and runs again")
        marks = {n: len(r.timed()) for n, r in readers.items()}
        log_mark = len(session.log_text())
        session.process.send("Start\n")
        tool_waiting.settle(session, "the soak's Start")
        session.running = True
        samples, heaps = [], []
        cycles = 0
        # The Start's lists are under way: their cycle is taken whatever the budget, or the Stop
        # would cut them short and the counts judged would be of no cycle.
        while cycles < session.plan.soak_cycles and (cycles == 0 or w.within_budget()):
            if cycles:
                for chip in session.chips:  # each chip's list has ended: the next chips come
                    session.hands("replug", chip, True)
            cycles += 1
            w.step(f"soak cycle {cycles} of {session.plan.soak_cycles}: every list ends")
            deadline = time.monotonic() + session.slow(self.run_bound)
            while time.monotonic() < deadline and not all(len(r.timed()) >= marks[n] + cycles
                                                          for n, r in readers.items()):
                session.check_alive("during the soak's run")
                time.sleep(0.05)
            got = {n: [v for _, v in r.timed()[marks[n]:]] for n, r in readers.items()}
            w.check(all(len(v) >= cycles for v in got.values()), INV_ENDS,
                    lambda: f"soak cycle {cycles}: not every list ended within {session.slow(self.run_bound):.0f} s: "
                            + ", ".join(f"COM{n + 1} {v}" for n, v in sorted(got.items())))
            w.check(all(v == ["OK"] * len(v) for v in got.values()), INV_CLEAN,
                    lambda: "soak: clean chips replugged once their lists had ended got " +
                            ", ".join(f"COM{n + 1} {v}" for n, v in sorted(got.items())))
            samples.append((cycles * len(readers), session.process.rss_kb()))
            if cycles in (SOAK_WARM_UP, session.plan.soak_cycles):
                heaps.append((cycles * len(readers), session.process.heap_in_use(self.sanitized, 20 * self.slow)))
        w.step("soak: Start again (Stop)")
        session.process.send("Start\n")
        tool_waiting.settle(session, "the soak's stopping Start")
        session.running = False
        counts = tool_waiting.wait_for_counts(session, log_mark, "the soak's Stop")
        if counts:
            w.check(counts[0] == cycles * len(readers) and counts[1] == 0, INV_COUNTED,
                    lambda: f"the soak's run updated {len(readers)} chips {cycles} times over, every verdict OK; "
                            f"ostrel.log counts {counts[0]} successful and {counts[1]} failed")
        self.judge_heap(heaps, samples, cycles)

    def judge_heap(self, heaps, samples, cycles):
        w = self.w
        if len(heaps) < 2 or cycles <= SOAK_WARM_UP + 2:
            w.not_taken("the heap per chip", f"the soak ran {cycles} cycles: too few to judge after a warm-up of "
                                              f"{SOAK_WARM_UP}")
            return
        if any(heap is None for _, heap in heaps):
            w.cannot("the heap per chip", NO_DEBUGGER, "no debugger (gdb) could attach to the tool to read its "
                                                       "allocator's figures")
            return
        (base_chips, base), (last_chips, last) = heaps
        chips_judged = last_chips - base_chips
        per_chip = (last - base) / chips_judged
        w.note(f"soak: heap {base} bytes after {base_chips} chips, {last} after {last_chips}: "
               f"{per_chip:.0f} bytes per chip; RSS samples (chips, kB): {samples}")
        w.check(per_chip <= CHIP_BYTES, INV_MEMORY,
                lambda: f"the heap grew {last - base} bytes over {chips_judged} chips after a warm-up of "
                        f"{base_chips}: {per_chip:.0f} bytes per chip, above the goal of {CHIP_BYTES}; "
                        f"RSS samples (chips, kB): {samples}")


def start_refusal(plan):
    """Why the tool refuses the start the walk planned, from the walk's record alone (what it
    wrote as the world file and at ostrel.lock), or None when the tool must come up."""
    if plan.lock in tool_copies.REFUSED_LOCKS:
        return f"ostrel.lock in its run folder is {plan.lock}"
    if plan.settings_fifo:
        return "its settings file is a FIFO"
    if plan.settings_lock and plan.settings_lock.kind == "a dangling link":
        return f"{plan.settings_lock.path} is a dangling link"
    if plan.world_encoding == tool_encodings.UTF16_BARE:
        return f"the world file is saved in {plan.world_encoding} (it holds 0x00 bytes)"
    return None


def walk(w):
    tool_walk = ToolWalk(w)
    try:
        tool_walk.run()
    finally:
        for process in tool_walk.processes:
            process.kill()
        for trap in list(tool_walk.traps):
            trap.release()
        tool_walk.window.close()
        tool_walk.profiles.unlock_all()
        tool_folders.release_all(w.folder)
