"""What the simulated chips hold, asked of the world itself: the known answer a run is judged by.

The world's pipe answers `state` on the tool's standard error with one line, port by port in the
world file's order: the device's ids (or none, or returning), the data transfers the port carried,
and the product firmware the chip verified and boots and what its kernel programmed into its
flash, each as LENGTH:CRC-32. The walk compares those with the files of the profile it chose, so
that neither a panel's word nor the tool's log is the witness of what a chip was given."""

import re
import zlib
from dataclasses import dataclass

STATE_LINE = re.compile(r"ostrel: usb-world: state (.*)$")
ENTRY = re.compile(r"^(\d+)\.(\d+) (\S+) transfers=(\d+)((?: \w+=\d+:[0-9a-f]{8})*)$")

# The ids the world gives each kind of device (README "The simulated USB world"; the walk's
# own command lists name the ROMs' ids the same way).
FINISHED_IDS = "1235:0001"
UPDATER_IDS = "1234:0200"


def image_of(data):
    """The LENGTH:CRC text the world gives an image of these bytes."""
    return f"{len(data)}:{zlib.crc32(data) & 0xFFFFFFFF:08x}"


@dataclass
class PortState:
    ids: str  # "vvvv:pppp", "none" or "returning"
    transfers: int
    firmware: str = ""  # LENGTH:CRC of the firmware the chip boots, "" when none
    flash: str = ""  # LENGTH:CRC of what its kernel programmed, "" when none

    def is_rom(self):
        """In a ROM or recovery loader Scan gives a panel: bulk (01xx), HID (04xx) or HID recovery."""
        vendor, _, product = self.ids.partition(":")
        if vendor == "1234" and product[:2] in ("01", "04"):
            return True
        return product == "0301" and vendor in ("1234", "1236")

    def holds(self, image, path):
        """Whether the chip ended with `image` (LENGTH:CRC) on `path` ("kt": in its flash, else as
        the firmware it boots, which it runs as the finished device)."""
        if path == "kt":
            return self.flash == image
        return self.firmware == image and self.ids == FINISHED_IDS

    def describe(self):
        words = [self.ids, f"transfers={self.transfers}"]
        if self.firmware:
            words.append(f"firmware={self.firmware}")
        if self.flash:
            words.append(f"flash={self.flash}")
        return " ".join(words)


def parse_state(line):
    """{"H.P": PortState} of a state line, or None when it is not one."""
    found = STATE_LINE.search(line)
    if not found:
        return None
    ports = {}
    for entry in found.group(1).split("; "):
        part = ENTRY.match(entry.strip())
        if not part:
            return None
        state = PortState(part.group(3), int(part.group(4)))
        for word in part.group(5).split():
            key, _, value = word.partition("=")
            setattr(state, key, value)
        ports[f"{part.group(1)}.{part.group(2)}"] = state
    return ports


def ask_state(process, timeout):
    """The world's state now, asked through the tool's pipe; None when the pipe cannot be written
    or no answer came (a folder the tool cannot write holds no pipe), and the reason."""
    since = process.err.mark()
    problem = process.hands("state")
    if problem:
        return None, f"the pipe took nothing: {problem}"
    def answer(lines):
        for line in lines:
            state = parse_state(line)
            if state is not None:
                return state
            if "usb-world: 'state'" in line:
                return line  # refused: a world that does not know the word
        return None

    found = process.err.wait_for(answer, since, timeout)
    if found is None:
        return None, f"no state line on standard error within {timeout:.0f} s"
    if isinstance(found, str):
        return None, "the world's pipe does not know the word state: " + found
    return found, ""
