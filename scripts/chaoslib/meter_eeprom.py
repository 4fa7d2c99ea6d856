"""The board's EEPROM as the chaos walk knows it: the words it wrote through the host ($WK), and
the settings it puts in the image between starts.

The EEPROM holds 1024 words (eeprom.bin, 2048 bytes, each word low byte first). Its first bytes
are the meter's settings (the parameter cells, up to byte 166), which the meter rewrites as the
user changes settings; every word after them is the host's alone, so a word the walk wrote there
reads back ($RK) as written, in the same start and after every later one, until the walk writes
it again or damages the image. The walk tracks only those words: a settings cell it wrote through
the host may have been rewritten by the meter since.

Between starts the walk also writes settings cells of its choice straight into the image (the
log settings, the measurement screen, no functions in force), as a board would come with them:
the next start then runs with settings the walk knows.
"""

import os
import struct

WORDS = 1024
IMAGE_BYTES = 2 * WORDS
BLANK = 0xFF
# Bytes 0 to 165 are the meter's settings cells; the host's own words begin after them.
HOST_WORDS_FROM = 83

# Settings cells: byte address and layout ("H" a 16-bit word, "I" two words, "d" a double).
CELLS = {
    "measurement screen": (54, "H"),
    "show settings": (56, "H"),
    "offset": (60, "d"),
    "scale factor": (68, "d"),
    "reference": (76, "d"),
    "density shape": (84, "H"),
    "pass/fail lower": (146, "d"),
    "pass/fail upper": (154, "d"),
    "log stop mode": (122, "H"),
    "log sampling": (124, "H"),
    "log group mode": (126, "H"),
    "log group size": (128, "H"),
    "log point count": (130, "I"),
    "log duration": (134, "I"),
    "log interval": (138, "I"),
}
# The measurement screens (parameter 11).
SCREENS = {"bar graph": 0, "needle": 1, "line graph": 2, "numeric": 3, "pass/fail": 4, "pulse chart": 9}


def cells_bytes(values):
    """(byte address, bytes) of each settings cell given as name: value."""
    for name, value in values.items():
        address, layout = CELLS[name]
        yield address, struct.pack("<" + layout, value)


class EepromModel:
    def __init__(self):
        self.kept = {}  # word address: value, as the image holds it between starts
        self.session = {}  # words written since the last start
        self.reading = None  # what the image gives the meter at the next start, when damaged
        self.damaged_kept = None  # the words as they were when the image was damaged
        self.unknown = False  # a damaged image the meter started on again: the walk knows no word

    def wrote(self, address, words):
        for offset, word in enumerate(words):
            if address + offset >= HOST_WORDS_FROM:
                self.session[address + offset] = word

    def expected(self):
        """The host's words the meter holds now: word address: value."""
        if self.unknown:
            return {}
        expected = dict(self.reading if self.reading is not None else self.kept)
        expected.update(self.session)
        return expected

    def between_starts(self, undone):
        """The meter stopped. The session's words stay in the image, unless the image was damaged
        for the session and the walk now puts the old one back (`undone`), with the words it held
        when it was damaged."""
        if undone and self.damaged_kept is not None:
            self.kept = self.damaged_kept
        else:
            self.kept = self.expected()
        self.session, self.reading, self.damaged_kept, self.unknown = {}, None, None, False

    def forget(self):
        """The meter starts again on an image the walk damaged: what it keeps of its words there
        is not the walk's to know, until the walk puts the image back."""
        self.unknown = True
        self.session = {}

    def damaged(self, content):
        """The walk damaged the image: `content` is what the next start reads (None: no image, a
        blank one)."""
        if self.damaged_kept is None:
            self.damaged_kept = dict(self.kept)
        image = bytearray(content[:IMAGE_BYTES] if content is not None else b"")
        image += bytes([BLANK]) * (IMAGE_BYTES - len(image))
        # The walk's words as the damaged image holds them: it damaged them knowingly.
        self.reading = {address: image[2 * address] | image[2 * address + 1] << 8 for address in self.kept}

    def describe(self):
        expected = self.expected()
        shown = ", ".join(f"{address:X}={word:04X}" for address, word in sorted(expected.items())[:8])
        return f"{len(expected)} words" + (f": {shown}" + (", ..." if len(expected) > 8 else "") if expected else "")


def write_cells(path, values):
    """Writes settings cells into the image in place (a new blank image when there is none).
    Returns False when the image is no regular file the walk can write."""
    if os.path.islink(path) or (os.path.exists(path) and not os.path.isfile(path)):
        return False
    if not os.path.exists(path):
        with open(path, "wb") as image:
            image.write(bytes([BLANK]) * IMAGE_BYTES)
    if os.path.getsize(path) != IMAGE_BYTES:
        return False
    with open(path, "r+b") as image:
        for address, data in cells_bytes(values):
            image.seek(address)
            image.write(data)
    return True
