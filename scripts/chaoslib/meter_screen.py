"""What the meter's screen shows, for the meter's chaos walk.

The meter saves its screen as a PNG on SIGUSR2; the screen reader (testsupport/screentext, the
program veltrix-screen-text) prints the texts a picture shows, each with its place, font and
colour, read exactly with the glyphs of the meter's own fonts. One reader runs for a whole walk
and reads picture after picture from its standard input.

Texts are compared folded: Cyrillic and Latin letters drawn alike, and a bold "l" and "I", read
as one (the reader cannot tell them apart where a word holds nothing else to go by).
"""

import os
import re
import subprocess

from chaoslib.meter_texts import text_of

# Letters drawn alike in the meter's fonts, folded to one.
_FOLD = str.maketrans({
    "А": "A", "В": "B", "Е": "E", "К": "K", "М": "M", "Н": "H", "О": "O", "Р": "P", "С": "C",
    "Т": "T", "Х": "X", "а": "a", "е": "e", "о": "o", "р": "p", "с": "c", "у": "y", "х": "x",
    "п": "n", "г": "r", "I": "l",
})

# The soft keys' captions stand on the bottom row of the screen.
SOFT_KEY_ROW = 215
# The screens' texts are drawn at most this large (titles); a reading is drawn larger.
READING_SIZE = 20
# A reading's digits, or the dashes of one too large for them; and its unit.
FIGURE = re.compile(r"-?[0-9]+(\.[0-9]+)?|----")
UNIT = re.compile(r"[fpnµumkMGT]?(W|J)(/cm²)?|dBm?")


def fold(text):
    return text.translate(_FOLD)


class Text:
    def __init__(self, x, y, font, colour, text):
        self.x, self.y, self.font, self.colour, self.text = x, y, font, colour, text
        self.folded = fold(text)

    def size(self):
        return int(self.font[1:])

    def __repr__(self):
        return f"{self.text!r}@{self.x},{self.y}"


class Screen:
    """One picture of the screen: its bytes and the texts on it."""

    def __init__(self, picture, texts):
        self.picture = picture
        self.texts = texts

    def summary(self):
        return " | ".join(t.text for t in self.texts)

    def find(self, *wanted):
        """The first text equal to one of the wanted ones (folded), or None."""
        folded = {fold(w) for w in wanted}
        return next((t for t in self.texts if t.folded in folded), None)

    def starting(self, *prefixes):
        folded = [fold(p) for p in prefixes]
        return [t for t in self.texts if any(t.folded.startswith(p) for p in folded)]

    def shows(self, *wanted):
        return self.find(*wanted) is not None

    def soft_keys(self):
        return [t for t in self.texts if t.y >= SOFT_KEY_ROW]

    def offers(self, *captions):
        folded = {fold(c) for c in captions}
        return any(t.folded in folded for t in self.soft_keys())

    def value_beside(self, label):
        """The text on the label's line to its right (a figure right of its label)."""
        beside = [t for t in self.texts if abs(t.y - label.y) <= 2 and t.x > label.x + 20]
        return min(beside, key=lambda t: t.x) if beside else None

    def reading(self):
        """The reading: a number in a font larger than any of the screen's texts (None when the
        screen shows no reading)."""
        numbers = [t for t in self.texts if t.size() > READING_SIZE and re.fullmatch(r"-?[0-9]+(\.[0-9]+)?", t.text)]
        return max(numbers, key=Text.size) if numbers else None

    def figure(self):
        """The reading as the measurement screens show it: (its digits, or "----", or "" when
        none is shown; its unit, or "" when none is shown)."""
        figures = [t for t in self.texts if t.size() > READING_SIZE and FIGURE.fullmatch(t.text)]
        figure = max(figures, key=Text.size) if figures else None
        units = [t for t in self.texts if t.size() > READING_SIZE and UNIT.fullmatch(t.text)
                 and (figure is None or (t.size() < figure.size() and t.x > figure.x))]
        unit = max(units, key=Text.size) if units else None
        return (figure.text if figure else "", unit.text if unit else "")

    def statuses(self):
        """The over-range words the screen shows (they flash: a look may miss them)."""
        return {t.text for t in self.texts if t.y < SOFT_KEY_ROW and t.folded in _STATUS_FOLDED}


# The words a reading's status shows (OVER, Over, over, SAT) in either language.
STATUS_WORDS = ["OVER", "Over", "over", "SAT"]
_STATUS_FOLDED = {fold(text) for word in STATUS_WORDS for text in text_of(word)}


class ExposureFigures:
    """What the exposure and dosage screens show of a run: sum, pulses and time, and whether
    their soft keys offer Start or Stop."""

    def __init__(self, total, pulses, time, running, stopped, unit=""):
        self.total, self.pulses, self.time = total, pulses, time
        self.running, self.stopped = running, stopped
        self.unit = unit  # the sum's unit text ("mJ")

    def sum_value(self):
        """The sum in the head's unit (J), or None when none is shown."""
        if not self.total or not self.unit:
            return None
        prefix = self.unit[:-1]
        scale = {"": 0, "f": -15, "p": -12, "n": -9, "µ": -6, "m": -3, "k": 3, "M": 6}.get(prefix)
        return None if scale is None else float(self.total) * 10.0 ** scale

    def figures(self):
        return (self.total, self.pulses, self.time)

    def __repr__(self):
        state = "Stop offered" if self.running else ("Start offered" if self.stopped else "neither")
        return f"sum {self.total}, pulses {self.pulses}, time {self.time}, {state}"


def exposure_figures(screen):
    """The run's figures when the screen is the exposure or dosage screen, else None."""
    pulses_label = screen.find(*text_of("Pulses"))
    time_label = screen.find(*text_of("Time"))
    if not pulses_label or not time_label:
        return None
    pulses = screen.value_beside(pulses_label)
    time = screen.value_beside(time_label)
    total = screen.reading()
    if not pulses or not time:
        return None
    return ExposureFigures(total.text if total else None, pulses.text, time.text,
                           screen.offers(*text_of("Stop")), screen.offers(*text_of("Start")), screen.figure()[1])


class LogBox:
    """The "Log finished" box: why the run ended, the file, its count and its statistics."""

    def __init__(self, reason, path, total, figures=None):
        self.reason, self.path, self.total = reason, path, total
        self.figures = figures or {}  # "Minimum", "Maximum", "Average", "Std. deviation", "overrange"

    def says(self, *texts):
        """Whether the reason reads as one of the texts (its first line, up to the first figure
        it fills in). The reason is white on red, where the reader may leave a blank for a letter
        it could not tell from the red around it: a few letters may be lost, none changed."""
        return any(reads_as(self.reason, text.split("\n")[0].split("%")[0]) for text in texts)

    def __repr__(self):
        shown = ", ".join(f"{key} {value}" for key, value in self.figures.items())
        return f"'{self.reason}', {self.path}, {self.total} readings" + (f"; {shown}" if shown else "")


# How many letters of a white-on-red text the reader may lose.
LOST_LETTERS = 2


def reads_as(read, text):
    """Whether `read` begins with `text`, folded and without blanks, but for a few lost letters."""
    read, text = fold(read).replace(" ", ""), fold(text).replace(" ", "")
    at, lost = 0, 0
    for letter in text:
        if at < len(read) and read[at] == letter:
            at += 1
        else:
            lost += 1
    return lost <= LOST_LETTERS and at > 0


def log_box(screen):
    title = screen.find(*text_of("Log finished"))
    if not title:
        return None
    total = None
    for prefix in text_of("Total readings: %d"):
        head = fold(prefix.split("%d")[0])
        for t in screen.texts:
            if t.folded.startswith(head) and t.folded[len(head):].isdigit():
                total = int(t.folded[len(head):])
    figures = {}
    for key, label in (("Minimum", "Minimum:"), ("Maximum", "Maximum:"), ("Average", "Average:"),
                       ("Std.Dev.", "Std. deviation:")):
        found = screen.find(*text_of(label))
        beside = screen.value_beside(found) if found else None
        if beside:
            figures[key] = beside.text
    for prefix in text_of("Number of overrange: %s"):
        head = fold(prefix.split("%s")[0])
        for t in screen.texts:
            if t.folded.startswith(head) and t.folded[len(head):].isdigit():
                figures["Overrange"] = t.folded[len(head):]
    paths = [t.text for t in screen.texts if t.text.startswith("\\Removable Disk")]
    # The reason is the line of words under the title (the gaps of white letters on red take the
    # shapes of stray marks, never of words).
    below = [t for t in screen.texts if title.y < t.y < title.y + 40]
    reason = max(below, key=lambda t: sum(c.isalpha() for c in t.text)).text if below else ""
    return LogBox(reason, paths[0] if paths else None, total, figures)


class ScreenReader:
    """The veltrix-screen-text program, reading one picture after another."""

    def __init__(self, program):
        self._process = subprocess.Popen([program, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, encoding="utf-8")

    def read(self, png_path):
        self._process.stdin.write(png_path + "\n")
        self._process.stdin.flush()
        texts = []
        for line in self._process.stdout:
            line = line.rstrip("\n")
            if not line:
                break
            if line.startswith("!"):
                raise RuntimeError(f"the screen reader {line[2:]}")
            x, y, font, colour, text = line.split(" ", 4)
            texts.append(Text(int(x), int(y), font, colour, text))
        else:
            raise RuntimeError("the screen reader ended")
        return texts

    def close(self):
        try:
            self._process.stdin.close()
        except OSError:
            pass
        try:
            self._process.wait(5)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()


def find_reader(meter_binary, root):
    """The screen reader: CHAOS_SCREEN_READER, else the one built beside the meter (its glyphs
    are those the meter draws with; the reader is optimised in every build), else the release
    build's (`make chaos` builds it), else the test build's."""
    name = os.path.join("testsupport", "screentext", "veltrix-screen-text")
    tree = os.path.dirname(os.path.dirname(os.path.dirname(meter_binary)))
    candidates = [os.environ.get("CHAOS_SCREEN_READER", ""), os.path.join(tree, name),
                  os.path.join(root, "build", "run", name), os.path.join(root, "build", "test", name)]
    for candidate in candidates:
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None
