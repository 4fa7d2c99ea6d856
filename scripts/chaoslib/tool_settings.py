"""The tool's settings file as the walk edits it between starts and checks it after them.

The walk writes only the keys an operator or an installer would: the result ports, the number
of panels and the profile chosen. What the tool keeps there (the panels' ports) stays, so that a
start without Scan finds the bindings the last Scan saved."""

import os

from chaoslib import tool_encodings

BOM = "\ufeff"
COM_KEY = "Enable COM port status msgs"
PANELS_KEY = "MaxUSBPorts"


def parse(text):
    """[(section, [(key, value)])] of an INI text, or (None, why) when a line is not whole."""
    sections = []
    current = None
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    elif lines:
        return None, f"its last line has no line end: '{lines[-1][:60]}'"
    for number, raw in enumerate(lines, 1):
        line = raw.rstrip("\r")
        if number == 1 and line.startswith(BOM):
            line = line[1:]
        stripped = line.strip()
        if not stripped or stripped.startswith(";"):
            continue
        if stripped.startswith("["):
            if not stripped.endswith("]"):
                return None, f"line {number} is a section header cut short: '{stripped[:60]}'"
            current = (stripped[1:-1], [])
            sections.append(current)
        elif "=" in stripped and current is not None:
            key, _, value = stripped.partition("=")
            current[1].append((key.strip(), value.strip()))
        else:
            return None, f"line {number} is neither a section nor a key: '{stripped[:60]}'"
    return sections, ""


def value(sections, section, key):
    for name, entries in sections or []:
        if name.lower() == section.lower():
            for k, v in entries:
                if k.lower() == key.lower():
                    return v
    return None


def bindings(sections):
    """Panel number (0 for A) -> (Hub Name, Hub Index) of the panels the settings bind."""
    found = {}
    for number in range(16):
        section = f"Panel {chr(ord('A') + number)}"
        name = value(sections, section, "Hub Name")
        index = value(sections, section, "Hub Index")
        try:
            index = int(index) if index is not None else -1
        except ValueError:
            index = -1
        if name and index > 0:
            found[number] = (name, index)
    return found


def serialise(sections, crlf=True, bom=False):
    """The text of [(section, [(key, value)])], each section and key in its order."""
    end = "\r\n" if crlf else "\n"
    out = []
    for name, entries in sections:
        out.append(f"[{name}]")
        out += [f"{k}={v}" for k, v in entries]
    return (BOM if bom else "") + end.join(out) + end


class SettingsFile:
    def __init__(self, path):
        self.path = path
        self.expected = {}  # (section, key) -> value the walk wrote last and the tool must keep
        self.encoding = ""  # the encoding the walk wrote the file in last ("": UTF-8)

    def read(self):
        """(text, error): the file as text, in UTF-16 where it is kept so, else UTF-8 (undecodable
        bytes kept as escapes)."""
        try:
            with open(self.path, "rb") as settings:
                data = settings.read()
        except FileNotFoundError:
            return None, "missing"
        except OSError as error:
            return None, str(error)
        return tool_encodings.decode(data), ""

    def write(self, com, panels, profile, bom=False, crlf=True, keep=True, encoding=""):
        """Rewrites the file with the walk's keys ([Options] first), keeping the tool's other
        sections and keys when `keep`, in `encoding` (tool_encodings; "": UTF-8). False, and the
        file written in UTF-8, when its text has no form in that encoding."""
        text, _ = self.read()
        sections = []
        if keep and text is not None:
            parsed, _ = parse(text)
            sections = [(name, list(entries)) for name, entries in (parsed or [])]
        wanted = {("Options", COM_KEY): "1" if com else "0", ("Options", PANELS_KEY): str(panels),
                  ("Player Profile", "Player Description"): profile}
        for (section, key), setting in wanted.items():
            entries = next((e for n, e in sections if n.lower() == section.lower()), None)
            if entries is None:
                entries = []
                sections.append((section, entries))
            for index, (k, _) in enumerate(entries):
                if k.lower() == key.lower():
                    entries[index] = (k, setting)
                    break
            else:
                entries.append((key, setting))
        sections.sort(key=lambda s: s[0] != "Options")
        data = serialise(sections, crlf, bom and not encoding)
        encoded = tool_encodings.encode(data, encoding)
        with open(self.path, "wb") as settings:
            settings.write(encoded if encoded is not None else tool_encodings.encode(data, ""))
        self.expected = wanted
        self.encoding = encoding if encoded is not None else ""
        return encoded is not None

    def garble(self, rng):
        """Bytes no text holds: the tool keeps them aside and starts with fresh settings."""
        data = bytes(rng.getrandbits(8) for _ in range(rng.randint(64, 512))) + b"\x00\xff\xfe\x00"
        with open(self.path, "wb") as settings:
            settings.write(data)
        self.expected = {}
        return data

    def make_fifo(self):
        """A FIFO in the file's place, which no one writes to: a tool that opens it to read waits
        for ever, so it must refuse it before it reads."""
        self.remove()
        os.mkfifo(self.path)
        self.expected = {}

    def remove(self):
        try:
            os.remove(self.path)
        except FileNotFoundError:
            pass

    def whole(self):
        """'' when the file is whole and keeps what the walk wrote, else what is wrong."""
        text, error = self.read()
        if text is None:
            return "" if error == "missing" and not self.expected else f"the settings file cannot be read: {error}"
        sections, why = parse(text)
        if sections is None:
            return f"the settings file is not whole: {why}"
        for (section, key), setting in self.expected.items():
            kept = value(sections, section, key)
            # Kept as the tool read it, or written back in its own form.
            if kept not in (setting, tool_encodings.as_read_in_utf8(setting)):
                shown = "no such key" if kept is None else repr(kept)
                return f"[{section}] {key} was written as {setting!r}; the file now holds {shown}"
        return ""
