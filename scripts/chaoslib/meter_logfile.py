"""The meter's log files as the chaos walk checks them: every line whole, and the statistics
block, the rows and the "Log finished" box agreeing on the count.

A log file is the meter's log format: header lines, a statistics block (";Total:N"), a line
naming the columns, then one row per reading ("  <seconds>\t <value> \t..."), every line ending in
CR LF.
"""

import re

ROW = re.compile(rb"^ *[0-9]+\.[0-9]{6}\t( [^\t\r\n]+ \t)+$")
TOTAL = re.compile(rb"^;Total:([0-9]+) *$")
COLUMNS = re.compile(rb"^ +Timestamp +\t")


class LogFile:
    def __init__(self, path, content):
        self.path = path
        self.content = content
        self.problems = []
        self.total = None  # the statistics block's count
        self.rows = 0
        self._read()

    def _read(self):
        if not self.content:
            return
        if not self.content.endswith(b"\r\n"):
            self.problems.append(f"its last line is cut: {self.content[-60:]!r}")
        lines = self.content.split(b"\r\n")
        if lines and lines[-1] == b"":
            lines.pop()
        in_rows = False
        for number, line in enumerate(lines, 1):
            if b"\n" in line or b"\r" in line:
                self.problems.append(f"line {number} holds a bare line end: {line[:60]!r}")
                continue
            if in_rows:
                if ROW.match(line):
                    self.rows += 1
                else:
                    self.problems.append(f"line {number} is no whole row: {line[:60]!r}")
                continue
            total = TOTAL.match(line)
            if total:
                self.total = int(total.group(1))
            elif COLUMNS.match(line):
                in_rows = True

    def whole(self):
        return not self.problems

    def summary(self):
        return f"{self.path}: statistics block {self.total}, {self.rows} rows" + (
            "; " + "; ".join(self.problems[:3]) if self.problems else "")


def read_log(path):
    with open(path, "rb") as f:
        return LogFile(path, f.read())
