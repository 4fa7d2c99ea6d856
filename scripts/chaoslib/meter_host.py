"""The host's end of the meter's ports in the meter's chaos walk: the USB socket (with its
stream socket) and the RS232 terminal.

A reader thread per port takes in everything the meter sends, as it comes, with the time it came:
replies are then timed from the moment they arrived, and a port is never left unread (a host that
stops reading is a step of its own). Stream lines are counted and set aside; a reply that comes
after its command was given up on is recognised by its form and never taken for the answer to
a later command.
"""

import importlib.machinery
import importlib.util
import os
import queue
import re
import socket
import threading
import time

_HOST_SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "veltrix-host")


def _load_host_script():
    loader = importlib.machinery.SourceFileLoader("veltrix_host", _HOST_SCRIPT)
    spec = importlib.util.spec_from_loader("veltrix_host", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


veltrix_host = _load_host_script()

# A stream line: the reading in "%E" form and what follows it (its time stamp, the beam's
# position, an exposure's pulses and time); or an event.
STREAM_LINE = re.compile(rb"^\*[-+]?[0-9]\.[0-9]+E[-+][0-9]+( |$)|^\*EVENT")


class PortReader:
    """What arrives on one port, line by line (a packet on the USB socket is one reply), with the
    time it arrived."""

    def __init__(self, name, receive, packets):
        self.name = name
        self._receive = receive
        self._packets = packets
        self.replies = queue.Queue()
        self.stream_lines = 0
        self.closed = threading.Event()
        self._thread = threading.Thread(target=self._run, name=f"chaos-{name}", daemon=True)
        self._thread.start()

    def _run(self):
        pending = b""
        while True:
            try:
                data = self._receive()
            except OSError:
                data = b""
            if not data:
                self.closed.set()
                return
            now = time.monotonic()
            if self._packets:
                # Only the line end goes: a screen slice may end in bytes that look like one.
                line = data[:-1] if data.endswith(b"\n") else data
                self._take(line[:-1] if line.endswith(b"\r") else line, now, raw=data)
                continue
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                self._take(line.rstrip(b"\r"), now, raw=line)

    def _take(self, line, now, raw):
        if STREAM_LINE.match(line):
            self.stream_lines += 1
            return
        self.replies.put((now, line, raw))

    def join(self):
        """Waits until the thread has stopped reading: only then may its port's descriptor be
        closed, as a new port could get the same number and the old thread read its replies."""
        self._thread.join(5.0)

    def drain(self):
        """What arrived and was not asked for (late replies)."""
        stale = []
        while True:
            try:
                stale.append(self.replies.get_nowait()[1])
            except queue.Empty:
                return stale

    def next_reply(self, deadline, accept):
        """(arrival time, line, raw bytes) of the first reply `accept` takes before the deadline;
        None when none came. Replies it does not take are returned too, as skipped."""
        skipped = []
        while True:
            wait = deadline - time.monotonic()
            if wait <= 0:
                return None, skipped
            try:
                arrived, line, raw = self.replies.get(timeout=wait)
            except queue.Empty:
                return None, skipped
            if accept(line):
                return (arrived, line, raw), skipped
            skipped.append(line)


class UsbPort:
    """The control socket, and the stream socket beside it, whose lines are read and counted."""

    def __init__(self, run_dir):
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self._socket.connect(os.path.join(run_dir, "usb"))
        self.reader = PortReader("usb", lambda: self._socket.recv(65536), packets=True)
        self._stream = None
        try:
            self._stream = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
            self._stream.connect(os.path.join(run_dir, "usb-stream"))
            self.stream_reader = PortReader("usb-stream", lambda: self._stream.recv(65536), packets=True)
        except OSError:
            self._stream = None
            self.stream_reader = None

    def write(self, data):
        self._socket.send(data)

    def frame(self, command):
        return command.encode("latin-1") + b"\r\n"

    def close(self):
        for s in (self._socket, self._stream):
            if s is not None:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        for reader in (self.reader, self.stream_reader):
            if reader is not None:
                reader.join()
        for s in (self._socket, self._stream):
            if s is not None:
                s.close()


class Rs232Port:
    def __init__(self, run_dir):
        self._closing = False
        self._port = veltrix_host.TerminalPort(os.path.join(run_dir, "rs232"), timeout=0.2)
        self.reader = PortReader("rs232", self._receive, packets=False)

    def _receive(self):
        # Waits in short turns, so that a close is seen within one.
        while True:
            data = self._port._receive(0.2)
            if data or self._closing:
                return data

    def write(self, data):
        self._port.write(data)

    def frame(self, command):
        return command.encode("latin-1") + b"\r"

    def close(self):
        self._closing = True
        self.reader.join()
        try:
            self._port.close()
        except OSError:
            pass


def open_port(kind, run_dir):
    return UsbPort(run_dir) if kind == "usb" else Rs232Port(run_dir)


class Answer:
    def __init__(self, line, seconds, skipped):
        self.line = line  # the reply without its line end, or None when none came
        self.seconds = seconds
        self.skipped = skipped

    def text(self):
        return None if self.line is None else self.line.decode("latin-1")


def ask(port, command, timeout, accept=None):
    """Sends one command and waits for its reply. `accept` tells the reply from late ones (by
    default any line beginning with "*" or "?")."""
    accept = accept or (lambda line: line[:1] in (b"*", b"?"))
    stale = port.reader.drain()
    sent = time.monotonic()
    port.write(port.frame(command))
    got, skipped = port.reader.next_reply(sent + timeout, accept)
    if got is None:
        return Answer(None, time.monotonic() - sent, stale + skipped)
    arrived, line, _ = got
    return Answer(line, arrived - sent, stale + skipped)
