"""The tool as the walk drives it: one process, its standard input, output and error, its result
ports and the pipe into its simulated USB world.

Everything the process says is kept with the time it came, so that the walk can wait for a line
and judge what came between two of its steps. Nothing here decides a step: the walk does, from
its seed."""

import errno
import os
import re
import shutil
import signal
import subprocess
import termios
import threading
import time
import tty

from chaoslib.walk import sanitized

# Texts a sanitizer starts its report with; any of them on standard error breaks a promise.
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer",
                   "WARNING: ThreadSanitizer", "AddressSanitizer:DEADLYSIGNAL")


# Whether the program carries AddressSanitizer: one rule for both walks.
is_sanitized = sanitized


class Stream:
    """The lines of one output of the process, each with its arrival time, read by a thread."""

    def __init__(self, pipe, name):
        self.name = name
        self._pipe = pipe
        self._lines = []
        self._partial = b""
        self._changed = threading.Condition()
        self.closed = False
        self._thread = threading.Thread(target=self._read, name=f"ostrel-{name}", daemon=True)
        self._thread.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self._pipe.fileno(), 65536)
            except OSError:
                chunk = b""
            with self._changed:
                if not chunk:
                    if self._partial:
                        self._lines.append((time.monotonic(), self._partial.decode("utf-8", "replace")))
                        self._partial = b""
                    self.closed = True
                    self._changed.notify_all()
                    return
                data = self._partial + chunk
                *whole, self._partial = data.split(b"\n")
                now = time.monotonic()
                for line in whole:
                    self._lines.append((now, line.rstrip(b"\r").decode("utf-8", "replace")))
                # A word's answer without its line end ("Exit" has none) counts once it came.
                self._changed.notify_all()

    def mark(self):
        """A position: the lines from here on are those that come after this moment."""
        with self._changed:
            return len(self._lines)

    def lines(self, since=0):
        with self._changed:
            return [text for _, text in self._lines[since:]]

    def text_with_partial(self, since=0):
        with self._changed:
            return [text for _, text in self._lines[since:]] + [self._partial.decode("utf-8", "replace")]

    def wait_for(self, predicate, since, timeout):
        """Waits until predicate(lines since `since`) holds; its last result, or None at the time-out."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                found = predicate([text for _, text in self._lines[since:]] +
                                  [self._partial.decode("utf-8", "replace")])
                if found or self.closed:
                    return found or None
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._changed.wait(min(left, 0.5))

    def join(self, timeout):
        self._thread.join(timeout)


class ComReader:
    """A script on one result port: it opens the terminal linked as COMn and reads the verdicts.

    A `late` reader keeps the port open but reads only from a moment it is told (what the
    terminal keeps waits for it); a port nobody opens is not read at all."""

    def __init__(self, path, late):
        self.path = path
        self.late = late
        self._read_from = float("inf") if late else 0.0
        self._fd = None
        self._text = b""
        self._words = []  # (arrival time, word)
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = None
        self.error = None

    def open(self):
        try:
            self._fd = os.open(self.path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
            # Raw: the verdicts as they were written, with nothing echoed back to the tool.
            tty.setraw(self._fd, termios.TCSANOW)
        except OSError as error:
            self.error = error
            if self._fd is not None:
                os.close(self._fd)
                self._fd = None
            return False
        self._thread = threading.Thread(target=self._read, name=f"com-{os.path.basename(self.path)}",
                                        daemon=True)
        self._thread.start()
        return True

    def read_from(self, moment):
        """A late reader reads from `moment` (time.monotonic()) on; inf: it stops reading."""
        self._read_from = moment

    def _read(self):
        import select
        while not self._stop.is_set():
            if time.monotonic() < self._read_from:
                time.sleep(0.02)
                continue
            ready, _, _ = select.select([self._fd], [], [], 0.1)
            if not ready:
                continue
            try:
                chunk = os.read(self._fd, 4096)
            except OSError as error:
                if error.errno in (errno.EAGAIN, errno.EINTR):
                    continue
                # EIO: the tool closed its side (it ended); what was kept was read before.
                return
            if not chunk:
                return
            now = time.monotonic()
            with self._lock:
                self._text += chunk
                *whole, self._text = self._text.replace(b"\r", b"\n").split(b"\n")
                self._words += [(now, word.decode("latin-1")) for word in whole if word]

    def verdicts(self):
        """The verdicts read so far, in order (a word cut short by the end is kept as it came)."""
        with self._lock:
            tail = [self._text.decode("latin-1")] if self._text else []
            return [word for _, word in self._words] + tail

    def timed(self):
        """(arrival time, verdict) of the whole verdicts read so far."""
        with self._lock:
            return list(self._words)

    def pending(self):
        """A verdict cut short: bytes read without their line end."""
        with self._lock:
            return self._text.decode("latin-1")

    def close(self):
        self._stop.set()
        if self._thread:
            self._thread.join(2)
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None


class OstrelProcess:
    """One start of the tool on the walk's folders."""

    def __init__(self, binary, arguments, run_dir, env, record):
        self.binary = binary
        self.arguments = arguments
        self.run_dir = run_dir
        self._record = record  # the walk's note(): what the process did, for the step log
        self.process = subprocess.Popen([binary] + arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, start_new_session=True,
                                        close_fds=True)
        self.pid = self.process.pid
        self.started = time.monotonic()
        self.out = Stream(self.process.stdout, "stdout")
        self.err = Stream(self.process.stderr, "stderr")
        self._marks = 0
        self.status = None
        self.ended_by_walk = None  # the signal the walk ended it with, if any

    # ---- standard input

    def send(self, text):
        """Writes text to standard input; False when the tool no longer reads it."""
        try:
            self.process.stdin.write(text.encode("utf-8", "surrogateescape"))
            self.process.stdin.flush()
            return True
        except (BrokenPipeError, OSError, ValueError):
            return False

    def close_input(self):
        try:
            self.process.stdin.close()
        except (BrokenPipeError, OSError):
            pass

    def settle(self, timeout):
        """Sends a word the tool only echoes and waits for its echo: every word sent before it was
        carried out (the reader takes words one after the other). True when it came."""
        self._marks += 1
        word = f"chaos-mark-{self._marks}"
        since = self.out.mark()
        if not self.send(word + "\n"):
            return False
        return bool(self.out.wait_for(lambda lines: word in lines, since, timeout))

    # ---- the world's pipe

    def hands(self, line):
        """Writes one line to the usb-world pipe; the error's text when it could not be written."""
        path = os.path.join(self.run_dir, "usb-world")
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            return str(error)
        try:
            os.write(fd, (line + "\n").encode("utf-8"))
        except OSError as error:
            return str(error)
        finally:
            os.close(fd)
        return ""

    def hands_barrier(self, timeout):
        """Writes a line the pipe refuses and waits for its answer on standard error: the lines
        written before it have moved the world. False when no answer came."""
        self._marks += 1
        word = f"chaos-barrier-{self._marks}"
        since = self.err.mark()
        if self.hands(word):
            return False
        return bool(self.err.wait_for(lambda lines: any(word in line for line in lines), since, timeout))

    # ---- the process

    def alive(self):
        return self.process.poll() is None

    def wait_for_signal_hold(self, number, timeout):
        """The moment the process blocks or catches signal `number` (its status's SigBlk and
        SigCgt masks), or `timeout` s from now; polled every millisecond."""
        deadline = time.monotonic() + timeout
        bit = 1 << (number - 1)
        while time.monotonic() < deadline and self.alive():
            try:
                with open(f"/proc/{self.pid}/status") as status:
                    masks = {line.split(":")[0]: int(line.split()[1], 16) for line in status
                             if line.startswith(("SigBlk:", "SigCgt:"))}
                if (masks.get("SigBlk", 0) | masks.get("SigCgt", 0)) & bit and os.readlink(
                        f"/proc/{self.pid}/exe") == os.path.realpath(self.binary):
                    return time.monotonic()
            except (OSError, ValueError, IndexError):
                pass
            time.sleep(0.001)
        return time.monotonic()

    def rss_kb(self):
        try:
            with open(f"/proc/{self.pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            return None
        return None

    def heap_in_use(self, sanitized, timeout):
        """The bytes the tool's heap holds now, as its allocator counts them (the figure the bench
        judges per chip): read by a debugger that stops the process for a moment. None when no
        debugger can attach."""
        if not self.alive() or shutil.which("gdb") is None:
            return None
        if sanitized:
            command = "print (unsigned long) __sanitizer_get_current_allocated_bytes()"
        else:
            command = "call (void) malloc_stats()"  # the allocator writes its figures on standard error
        since = self.err.mark()
        try:
            answer = subprocess.run(["gdb", "-p", str(self.pid), "-batch", "-nx", "-ex", command],
                                    capture_output=True, text=True, timeout=timeout)
        except (OSError, subprocess.TimeoutExpired) as problem:
            self._record(f"the debugger read no heap figure: {problem}")
            return None
        if sanitized:
            found = re.search(r"^\$1 = (\d+)", answer.stdout, re.M)
            if not found:
                self._record("the debugger read no heap figure: " + " | ".join((answer.stdout + answer.stderr).splitlines()[-6:]))
            return int(found.group(1)) if found else None

        def total(lines):
            text = "\n".join(lines)
            found = re.search(r"Total \(incl\. mmap\):\s*\nsystem bytes\s*=\s*\d+\s*\nin use bytes\s*=\s*(\d+)", text)
            return int(found.group(1)) if found else None

        return self.err.wait_for(total, since, timeout)

    def signal(self, number):
        if self.alive():
            self.ended_by_walk = number
            try:
                os.kill(self.pid, number)
            except ProcessLookupError:
                pass

    def wait(self, timeout):
        """The exit status once the process ended within `timeout`, else None."""
        try:
            self.status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        self.out.join(5)
        self.err.join(5)
        return self.status

    def kill(self):
        """Ends the process and whatever it started, at once (the walk's end, or a failure)."""
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            pass
        for pipe in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                pipe.close()
            except OSError:
                pass

    def sanitizer_report(self):
        lines = self.err.lines()
        for index, line in enumerate(lines):
            if any(mark in line for mark in SANITIZER_MARKS):
                return "\n".join(lines[index:index + 30])
        return ""
