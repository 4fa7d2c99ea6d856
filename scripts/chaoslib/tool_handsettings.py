"""The settings file as an installer or a hand at a text editor leaves it, as a family drawn for a
start: kept behind a link (or a chain of links) in another folder, with values the tool cannot
take written in by hand; or with something other than the tool's own file at FILE.lock.

What is judged, from what the walk wrote: the tool starts, names each value it drops on
standard output and in ostrel.log, once; a link stays a link (the tool writes the file it ends
at); one copy runs per settings file whatever name a second copy gives it. An immutable FILE.lock
holds the file all the same (a second copy gives way); a dangling link there ends the start with
status 2 naming it, and is left as it is, its target never made."""

import os
import random
import shutil

from chaoslib import tool_copies
from chaoslib.tool_settings import PANELS_KEY, parse, serialise
from chaoslib.walk import NO_MOUNT

HAND_EDITED = "settings behind a link, edited by hand"
SETTINGS_LOCK = "something else at the settings file's lock"

LINK_KINDS = ("no link", "a link", "a chain of links")
EDIT_KINDS = ("a word for a port", "a section twice", "a key twice", "a binding beyond the panels shown")
LOCK_KINDS = ("immutable", "a dangling link")
PORT_WORDS = ("abc", "1x", "two")
PANEL_SIZES = (4, 8, 12, 16)
# Mixed into the start's own seed: the source of this file's draws, so that what it draws moves
# none of the start's other draws (and the seeds that take other paths early keep them).
SIDE_SEED = 0x5E771465

INV_DROPPED = "each value the settings file holds and the tool cannot take is named at start, once"
INV_LINKED = "a settings file kept behind links stays so, and one copy runs per settings file"
INV_SETTINGS_LOCK = "whatever lies at the settings file's lock, the tool holds the file or ends naming it"


def side_source(start_seed):
    return random.Random(start_seed ^ SIDE_SEED)


def panel_section(number):
    return f"Panel {chr(ord('A') + number)}"


def dropped_word(letter, word):
    return f"#Panel {letter}: the saved binding to port {word} is dropped: Hub Index={word} in the settings " \
           "file is no port number."


def section_twice(section):
    return f"#The settings file has [{section}] more than once: the tool reads the first and ignores the others."


def key_twice(key, section):
    return f"#The settings file has {key} more than once in [{section}]: the tool reads the first and ignores " \
           "the others."


def not_used(letter, hub, port, panels):
    return f"#Panel {letter}: the saved binding to Hub {hub}, Port {port} is not used: the tool shows {panels} " \
           "panels (\"Maximum USB ports enabled\" on the USB Ports page, MaxUSBPorts in the settings file)."


def hub_names(sections, world):
    """{hub number: a Hub Name} for the hubs of this world: a name the tool saved for a hub of the
    same kind (a root hub, or one hung on a port), its serial swapped for the hub's (the walk knows
    no other form of it). Hubs of a kind it saved no name for are left out."""
    found = {}
    for name, entries in sections:
        saved = next((v for k, v in entries if k.lower() == "hub name"), "")
        for hub in world.hubs:
            serial = f"#{world.hub_serial(hub)}#"
            at = saved.lower().find(serial)
            if at < 0:
                continue
            case = str.upper if saved[at + 1:at + len(serial) - 1].isupper() else str.lower
            for other in world.hubs:
                if (other.parent is None) == (hub.parent is None):
                    found.setdefault(other.number, saved[:at] + f"#{case(world.hub_serial(other))}#" +
                                     saved[at + len(serial):])
    return found


def named_ports(sections):
    """(Hub Name lowered, Hub Index) of every panel section, as written."""
    found = set()
    for name, entries in sections:
        if name.lower().startswith("panel "):
            values = {k.lower(): v for k, v in entries}
            found.add((values.get("hub name", "").lower(), values.get("hub index", "")))
    return found


def set_section(sections, name, entries):
    """The first section so named holds `entries` (made at the end when there is none)."""
    for index, (section, _) in enumerate(sections):
        if section.lower() == name.lower():
            sections[index] = (section, entries)
            return
    sections.append((name, entries))


def edit(rng, kind, sections, world, panels, other_profile):
    """Makes the edit `kind` in `sections`: the line the start must say of it, or '' when the
    edit cannot be made here (with why, as a second value)."""
    names = hub_names(sections, world)
    if kind == "a word for a port":
        if not names:
            return "", "no Hub Name saved by a Scan to write beside the word"
        number = rng.randrange(panels)
        word = rng.choice(PORT_WORDS)
        set_section(sections, panel_section(number), [("Hub Name", names[rng.choice(sorted(names))]),
                                                      ("Hub Index", word)])
        return dropped_word(chr(ord("A") + number), word), ""
    if kind == "a section twice":
        sections.append(("Player Profile", [("Player Description", other_profile)]))
        return section_twice("Player Profile"), ""
    if kind == "a key twice":
        options = next(entries for name, entries in sections if name == "Options")
        first = next(i for i, (k, _) in enumerate(options) if k == PANELS_KEY)
        options.insert(first + 1, (PANELS_KEY, str(rng.choice([n for n in PANEL_SIZES if n != panels]))))
        return key_twice(PANELS_KEY, "Options"), ""
    if panels >= 16:
        return "", "16 panels are shown: no panel lies beyond them"
    if not names:
        return "", "no Hub Name saved by a Scan to bind the panel to"
    taken = named_ports(sections)
    free = [(hub, port) for hub in world.hubs if hub.number in names for port in range(1, hub.ports + 1)
            if (names[hub.number].lower(), str(port)) not in taken]
    if not free:
        return "", "every port of the world is named by a panel already"
    number = rng.randrange(panels, 16)
    hub, port = rng.choice(free)
    set_section(sections, panel_section(number), [("Hub Name", names[hub.number]), ("Hub Index", str(port))])
    return not_used(chr(ord("A") + number), hub.number, port, panels), ""


class LinkedSettings:
    """The settings file moved into a folder of its own and reached through a link, or a chain of
    two, from where the tool is told it is; put back as a plain file after the start."""

    def __init__(self, path, folder, kind):
        self.path = path
        self.folder = folder
        self.kind = kind
        self.target = os.path.join(folder, "Ostrel (kept).ini")
        self.middle = os.path.join(folder, "middle.ini") if kind == "a chain of links" else None

    def place(self):
        os.makedirs(self.folder, exist_ok=True)
        os.replace(self.path, self.target)
        if self.middle:
            os.symlink(os.path.basename(self.target), self.middle)  # named from its own folder
            os.symlink(self.middle, self.path)
        else:
            os.symlink(self.target, self.path)

    def broken(self):
        """'' when every link still stands and ends at the file, else what changed."""
        if not os.path.islink(self.path):
            return f"{self.path} is no longer a link"
        if self.middle and not os.path.islink(self.middle):
            return f"{self.middle}, the link the first one leads to, is no longer a link"
        if os.path.realpath(self.path) != os.path.realpath(self.target):
            return f"{self.path} now leads to {os.path.realpath(self.path)}, not {self.target}"
        if os.path.islink(self.target) or not os.path.isfile(self.target):
            return f"{self.target}, where the links end, is no longer a file"
        return ""

    def other_names(self):
        """Names a second copy may give the same file: the file itself, the middle link, and
        the link through its folder's parent."""
        names = [self.target, os.path.join(self.folder, "..", os.path.basename(os.path.dirname(self.path)),
                                           os.path.basename(self.path))]
        return names + ([self.middle] if self.middle else [])

    def undo(self):
        """The file back in its place, whatever the tool left; the links and the folder gone."""
        real = os.path.realpath(self.path) if os.path.islink(self.path) else None
        if os.path.islink(self.path):
            os.remove(self.path)
        if real and os.path.isfile(real):
            os.replace(real, self.path)
        elif not os.path.lexists(self.path) and os.path.isfile(self.target):
            os.replace(self.target, self.path)
        shutil.rmtree(self.folder, ignore_errors=True)


class HandSettings:
    """The family's record for one start, and its judgement."""

    def __init__(self, link, edits):
        self.link_kind = link
        self.edit_kinds = edits
        self.said = []  # the lines the start must say, one per edit made
        self.linked = None  # LinkedSettings, once placed

    def describe(self):
        return f"{self.link_kind}; " + (", ".join(self.edit_kinds) or "no edit")

    def prepare(self, w, rng, settings, world, panels, other_profile, folder):
        """Edits the settings the walk wrote for the start, then hides them behind the links."""
        text, _ = settings.read()
        sections, _ = parse(text) if text is not None else (None, "")
        if sections is None:
            w.not_taken(f"the settings edited by hand ({self.describe()})", "the walk's settings do not parse")
            return
        for kind in self.edit_kinds:
            said, why = edit(rng, kind, sections, world, panels, other_profile)
            if said:
                w.step(f"settings edited by hand: {kind}: the start must say '{said}'")
                self.said.append(said)
            else:
                w.not_taken(f"settings edited by hand: {kind}", why)
        if self.said:
            crlf = "\r\n" in text
            with open(settings.path, "wb") as out:
                out.write(serialise(sections, crlf, text.startswith("\ufeff")).encode("utf-8"))
        if self.link_kind != "no link":
            self.linked = LinkedSettings(settings.path, folder, self.link_kind)
            self.linked.place()
            w.step(f"the settings file kept as {self.link_kind} to {self.linked.target}")

    def judge_start(self, session):
        """Each edit named once on standard output and in ostrel.log; by another name of the file,
        a second copy gives way."""
        process = session.process
        missing = lambda lines: [s for s in self.said if s not in lines]
        process.out.wait_for(lambda lines: not missing([l.rstrip("\r") for l in lines]), 0, session.slow(10))
        out = [line.rstrip("\r") for line in process.out.lines()]
        for said in self.said:
            session.w.check(out.count(said) == 1, INV_DROPPED,
                            lambda: f"the start said '{said}' {out.count(said)} times on standard output, not once; "
                                    "it said:\n" + "\n".join(l for l in out if l.startswith("#"))[-1500:])
            if not session.run_folder_usable():
                continue  # the event log cannot be written: the start says so instead
            logged = [line for line in session.log_text()[session.log_at_spawn:].split("\n")
                      if line.rstrip("\r") == said[1:]]
            session.w.check(len(logged) == 1, INV_DROPPED,
                            lambda: f"ostrel.log holds '{said[1:]}' {len(logged)} times, not once")
        if self.linked:
            names = self.linked.other_names()
            tool_copies.judge_same_settings(session, len(names), False, names=names)

    def judge_end(self, w):
        if self.linked:
            problem = self.linked.broken()
            w.check(not problem, INV_LINKED, lambda: f"after the tool ended, settings kept as {self.link_kind}: {problem}")

    def undo(self):
        if self.linked:
            self.linked.undo()


def draw(side):
    """The family's draws from its own source: None when not taken."""
    kind = side.choices(["", HAND_EDITED, SETTINGS_LOCK], weights=[1, 2, 1.5])[0]
    if kind == HAND_EDITED:
        edits = side.sample(EDIT_KINDS, side.randint(1, len(EDIT_KINDS)))
        return HAND_EDITED, HandSettings(side.choices(LINK_KINDS, weights=[1, 2, 2])[0], edits)
    if kind == SETTINGS_LOCK:
        return SETTINGS_LOCK, side.choice(LOCK_KINDS)
    return None


def lock_name(settings_path):
    return os.path.basename(settings_path) + ".lock"


def place_lock(w, settings_path, elsewhere, kind):
    """The lock beside the settings file as `kind`, or None when the machine refuses it."""
    lock = tool_copies.LockPlacement(os.path.dirname(settings_path), elsewhere, kind, lock_name(settings_path))
    if not lock.place():
        w.cannot(f"{lock_name(settings_path)} made {kind}", NO_MOUNT, lock.problem)
        lock.remove()
        return None
    w.step(f"{lock_name(settings_path)} beside the settings file is {kind}: the tool holds the file or ends "
           "naming it")
    return lock


def refusal_line(settings_path):
    return f"ostrel: cannot use the settings file {settings_path}: {lock_name(settings_path)}: a link that leads " \
           "nowhere"


def refused_lock(session):
    """A dangling link at the settings file's lock, refused at once naming it and left as it is:
    the start ends there, judged."""
    lock = session.plan.settings_lock
    errors = [line for line in session.process.err.lines() if line.strip()]
    if lock is None or lock.kind != "a dangling link" or refusal_line(session.tw.settings.path) not in errors:
        return False
    session.ended = True
    session.tw.last_end = "a refused settings lock"
    session.note(f"{lock.path}, a dangling link, was refused naming it")
    session.w.check(os.path.islink(lock.path) and not lock.dangling_target_made(), INV_SETTINGS_LOCK,
                    lambda: f"the dangling link at {lock.path} was not left as it was: " +
                            ("its target was made" if lock.dangling_target_made() else "it is no longer a link"))
    return True
