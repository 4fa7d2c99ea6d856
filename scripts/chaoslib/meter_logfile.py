"""The meter's log files as the chaos walk reads them: every line whole, the rows (time and value
cells) and the statistics block.

A log file is the meter's log format: header lines, a statistics block (";Min:", ";Max:",
";Average:", ";Std.Dev.:", ";Overrange:", ";Total:", ";Duration:"), a line naming the columns,
then one row per reading ("  <seconds>\t <value> \t..."), every line ending in CR LF.
"""

import re

ROW = re.compile(rb"^ *([0-9]+\.[0-9]{6})\t((?: [^\t\r\n]+ \t)+)$")
BLOCK = re.compile(rb"^;(Min|Max|Average|Std\.Dev\.|Overrange|Total|Duration):(.*)$")
COLUMNS = re.compile(rb"^ +Timestamp +\t")
POSITION_TITLES = b" A.X       \t  A.Y        \t  A.Size    \t"
NUMBER_CELL = re.compile(r"^-?[0-9]\.[0-9]{3}e[+-][0-9]{2}$")
MISSING_CELL = "---"
DURATION = re.compile(r"^([0-9]{3}):([0-9]{2}):([0-9]{2}) *$")


class Row:
    def __init__(self, seconds, cells):
        self.seconds = seconds
        self.cells = cells  # the cells' texts without their blanks ("1.230e-02", "Over")

    def __repr__(self):
        return f"{self.seconds:.6f} {' '.join(self.cells)}"

    def value(self, positions):
        """The row's value cell; None when its cells are not those a row may hold: one value
        cell, which, where readings may carry a beam's position (`positions`), a reading that
        carried one follows with its X and Y (or "---" twice) and its size (or "---")."""
        if len(self.cells) == 1:
            return self.cells[0]
        if not positions or len(self.cells) != 4:
            return None
        x, y, size = self.cells[1:]
        xy = (x == y == MISSING_CELL) or (NUMBER_CELL.match(x) and NUMBER_CELL.match(y))
        return self.cells[0] if xy and (size == MISSING_CELL or NUMBER_CELL.match(size)) else None


class LogFile:
    def __init__(self, path, content):
        self.path = path
        self.content = content
        self.problems = []
        self.block = {}  # key: text, as the statistics block writes them (unit included)
        self.rows = []
        self.has_columns = False
        self.position_columns = False  # its column titles name a beam position (X, Y, size)
        self._read()

    @property
    def total(self):
        """The statistics block's count, or None."""
        text = self.block.get("Total", "").strip()
        return int(text) if text.isdigit() else None

    def duration(self):
        """The block's duration in seconds, or None."""
        match = DURATION.match(self.block.get("Duration", ""))
        if not match:
            return None
        return int(match.group(1)) * 3600 + int(match.group(2)) * 60 + int(match.group(3))

    def _read(self):
        if not self.content:
            return
        if not self.content.endswith(b"\r\n"):
            self.problems.append(f"its last line is cut: {self.content[-60:]!r}")
        lines = self.content.split(b"\r\n")
        if lines and lines[-1] == b"":
            lines.pop()
        for number, line in enumerate(lines, 1):
            if b"\n" in line or b"\r" in line:
                self.problems.append(f"line {number} holds a bare line end: {line[:60]!r}")
                continue
            if self.has_columns:
                row = ROW.match(line)
                if row:
                    cells = [cell.strip().decode("latin-1") for cell in row.group(2).split(b"\t")[:-1]]
                    self.rows.append(Row(float(row.group(1)), cells))
                else:
                    self.problems.append(f"line {number} is no whole row: {line[:60]!r}")
                continue
            block = BLOCK.match(line)
            if block:
                self.block[block.group(1).decode()] = block.group(2).decode("utf-8", "replace")
            elif COLUMNS.match(line):
                self.has_columns = True
                self.position_columns = line.endswith(POSITION_TITLES)

    def whole(self):
        return not self.problems

    def summary(self):
        block = ", ".join(f"{key} {value.strip()}" for key, value in self.block.items())
        return f"{self.path}: {len(self.rows)} rows; block: {block or 'none'}" + (
            "; " + "; ".join(self.problems[:3]) if self.problems else "")


def read_log(path):
    with open(path, "rb") as f:
        return LogFile(path, f.read())
