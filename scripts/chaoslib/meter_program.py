"""One start of the meter in the meter's chaos walk: the process, its keys, its signals, its
output and its screen.

The meter runs headless with its keys read from standard input and its screen saved as a PNG on
SIGUSR2. Its standard output and standard error go to files in the walk's folder, one pair per
start, where the walk reads them and where they stay for whoever replays a failure.
"""

import os
import signal
import subprocess
import time

# Lines that say the program is up: its main thread runs and its host ports are there.
READY_ERROR_LINE = "Thread 'Brain' (0x"
READY_OUTPUT_LINE = "veltrix: USB port"

# What a sanitizer, the C++ runtime or a crashed thread prints.
FAULT_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: AddressSanitizer",
               "runtime error:", "terminate called", "EXCEPTION", "stopped after a thread's crash")

# A sanitized build keeps freed memory in quarantine (256 MB by default), which would show as
# growth; a small quarantine still catches a use after free of the walk's own recent steps.
QUARANTINE_MB = 4
SANITIZER_OPTIONS = f"quarantine_size_mb={QUARANTINE_MB}:malloc_context_size=8:detect_leaks=1"


class MeterStart:
    def __init__(self, binary, run_dir, screen_png, options, log_prefix, zone=None):
        self.run_dir = run_dir
        self.screen_png = screen_png
        self.out_path = log_prefix + ".out"
        self.err_path = log_prefix + ".err"
        self.command = [binary, "--display", "headless", "--keys", "-", "--screen-png", screen_png,
                        "--hardware-type", "2", "--run-dir", run_dir] + list(options)
        environment = dict(os.environ)
        environment["ASAN_OPTIONS"] = ":".join(filter(None, [environment.get("ASAN_OPTIONS"), SANITIZER_OPTIONS]))
        if zone is not None:
            # The machine's time zone the meter runs under (a POSIX TZ text).
            environment["TZ"] = zone
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=out, stderr=err,
                                            env=environment, start_new_session=True)
        self.pid = self.process.pid
        self.started_at = time.monotonic()
        self.ready_at = None
        self.judged = False  # whether the walk judged how it ended
        self._scanned = 0

    # --- output

    def _read(self, path):
        try:
            with open(path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def output(self):
        return self._read(self.out_path)

    def errors(self):
        return self._read(self.err_path)

    def all_output(self):
        return self.output() + "\n" + self.errors()

    def new_fault_lines(self):
        """Lines of a sanitizer report, the runtime's abort or a thread's crash printed since the
        last call."""
        text = self.errors()
        fresh, self._scanned = text[self._scanned:], len(text)
        # A line cut by the end of what was written so far is looked at again next time.
        if fresh and not fresh.endswith("\n"):
            cut = fresh.rfind("\n") + 1
            self._scanned -= len(fresh) - cut
            fresh = fresh[:cut]
        return [line for line in fresh.splitlines() if any(mark in line for mark in FAULT_MARKS)]

    # --- the process

    def wait_ready(self, timeout):
        """True once the program is up; False when it ended or the time ran out first."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if READY_ERROR_LINE in self.errors() and READY_OUTPUT_LINE in self.output():
                self.ready_at = time.monotonic()
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.02)
        return False

    def is_ready(self):
        return self.ready_at is not None

    def running(self):
        return self.process.poll() is None

    def status(self):
        return self.process.poll()

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def signal(self, number):
        if self.running():
            try:
                os.kill(self.pid, number)
            except ProcessLookupError:
                pass

    def kill(self):
        """Ends it at once, whatever it does (the walk's own clean-up)."""
        if self.running():
            self.signal(signal.SIGKILL)
        self.wait(10)
        try:
            self.process.stdin.close()
        except OSError:
            pass

    def keys(self, lines):
        """Presses keys: lines of --keys ("Down", "Enter 1500", "wait 200")."""
        if not self.running():
            return False
        try:
            self.process.stdin.write("".join(line + "\n" for line in lines).encode())
            self.process.stdin.flush()
            return True
        except OSError:
            return False

    # --- the screen and resources

    def snapshot(self, timeout=5.0):
        """The screen as PNG bytes, or None when the program saved none in time."""
        if not self.running():
            return None
        try:
            os.remove(self.screen_png)
        except FileNotFoundError:
            pass
        self.signal(signal.SIGUSR2)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            # The picture replaces the file whole: once there, it is complete.
            try:
                with open(self.screen_png, "rb") as f:
                    picture = f.read()
                if picture.endswith(b"IEND\xaeB`\x82"):
                    return picture
            except FileNotFoundError:
                pass
            if not self.running():
                return None
            time.sleep(0.01)
        return None

    def resources(self):
        """(resident kB of the program's own memory, open descriptors), or None once it ended.
        Pages of files (the program's code and constants, first touched when a screen is first
        drawn, and dropped again whenever the system trims its cache) are no memory the meter
        keeps: only anonymous pages count."""
        try:
            with open(f"/proc/{self.pid}/status") as status:
                rss = next(int(line.split()[1]) for line in status if line.startswith("RssAnon:"))
            fds = len(os.listdir(f"/proc/{self.pid}/fd"))
            return rss, fds
        except (OSError, StopIteration, ValueError):
            return None
