"""The host's steps in the meter's chaos walk: commands and queries on the USB socket and the
RS232 terminal, frames that are no commands, the cable, a second host, the clock, the screen taken
over the link.

A mixin of chaoslib.meter's MeterModel.
"""

import re
import time

from chaoslib import meter_commands as commands
from chaoslib.meter_host import ask, open_port


class MeterHostSteps:
    def open_ports(self):
        self.close_ports()
        try:
            self.ports["rs232"] = open_port("rs232", self.folder.path)
        except OSError as error:
            self.w.fail("the meter's host ports are there once it is up", f"rs232: {error}")
        if self.usb_plugged:
            self.plug_usb()

    def plug_usb(self):
        try:
            self.ports["usb"] = open_port("usb", self.folder.path)
        except OSError as error:
            self.w.fail("the meter's host ports are there once it is up", f"usb: {error}")

    def replug_usb(self):
        """The USB cable unplugged (if it was in) and plugged in again: a new connection."""
        usb = self.ports.pop("usb", None)
        if usb:
            usb.close()
        self.usb_plugged = True
        self.plug_usb()

    def close_ports(self):
        for port in self.ports.values():
            port.close()
        self.ports.clear()

    def port_for_command(self):
        names = sorted(self.ports)
        return self.ports[self.rng.choice(names)] if names else None

    def command(self, port, text, timeout=3.0):
        """Sends a command (a step of its own) and returns the reply's text or None."""
        self.w.step(f"{port_name(port)}: {text}")
        self.record(text)
        if port is None:
            return None
        try:
            answer = ask(port, text, timeout * self.slow)
        except OSError as error:
            self.w.note(f"cannot send: {error}")
            return None
        if answer.skipped:
            self.w.note(f"late replies: {answer.skipped[:3]}")
        self.w.note(f"reply {answer.text()!r} in {answer.seconds:.3f} s")
        return answer.text()

    def record(self, text):
        """What a command means for the promises that follow."""
        words = text.upper().split()
        head = words[0] if words else ""
        events = self.session.setdefault("events", [])
        events.append((time.monotonic(), text))
        if head == "$KF" and len(words) > 1:
            self.session["pc_control"] = words[1] == "3" or (self.session.get("pc_control") and words[1] != "2")
        if head == "$RE" and len(words) > 1 and words[1] == "0":
            self.session["pc_control"] = False  # the meter's restart ends remote control
        if head == "$MZ" and len(words) > 1:
            self.session["head_off"] = words[1] == "280"
        if head in ("$RE",) and len(words) > 1 and words[1] == "1":
            self.session["head_off"] = False
        if head == "$HRPW" or head == "$WK":
            self.session["disturbed"] = True
        if text.startswith("$AZ") and text not in commands.HARMLESS_HEAD_COMMANDS:
            self.session["disturbed"] = True

    def step_query(self):
        port = self.port_for_command()
        text, pattern = commands.query(self.rng)
        self.w.step(f"{port_name(port)}: {text} (a query: answered within {commands.QUERY_TIME_LIMIT:.0f} s)")
        self.timed_query(port, text, pattern)

    def timed_query(self, port, text, pattern):
        if port is None:
            return None
        try:
            answer = ask(port, text, 3.0 * self.slow, accept=lambda line: pattern.match(line) is not None)
        except OSError as error:
            self.w.fail("every $ query is answered within 1 s", f"{text}: cannot send: {error}")
        self.w.note(f"reply {answer.text()!r} in {answer.seconds:.3f} s")
        if answer.line is None or answer.seconds > commands.QUERY_TIME_LIMIT:
            self.check_after_step()  # a meter that ended says why first
            self.w.fail("every $ query is answered within 1 s",
                        f"{text} on {port_name(port)}: " + (f"answered after {answer.seconds:.2f} s"
                                                            if answer.line is not None else
                                                            f"no answer in {answer.seconds:.1f} s")
                        + (f" (other replies: {answer.skipped[:4]})" if answer.skipped else ""))
        return answer.text()

    def step_command(self):
        port = self.port_for_command()
        self.command(port, commands.state_command(self.rng))

    def step_invalid(self):
        port = self.port_for_command()
        frame = commands.invalid_frame(self.rng, port_name(port) == "usb")
        self.w.step(f"{port_name(port)}: a frame that is no command: {frame[:40]!r}" + (
            f" ({len(frame)} bytes)" if len(frame) > 40 else ""))
        if port is None:
            return
        try:
            port.reader.drain()
            port.write(frame)
        except OSError as error:
            self.w.note(f"cannot send: {error}")
        time.sleep(0.2)

    def step_head_command(self):
        self.command(self.port_for_command(), commands.head_command(self.rng), timeout=6.0)

    def step_cable(self):
        if self.rng.random() < 0.15:
            self.w.step("rs232: the terminal closed and opened again")
            port = self.ports.pop("rs232", None)
            if port:
                port.close()
            self.ports["rs232"] = open_port("rs232", self.folder.path)
            return
        if self.usb_plugged:
            if self.rng.random() < 0.5:
                self.w.step("usb: a second host connects while the first is there (it is closed at once)")
                self.second_host()
                return
            self.w.step("usb: cable unplugged")
            port = self.ports.pop("usb", None)
            if port:
                port.close()
            self.usb_plugged = False
            return
        if self.rng.random() < 0.4:
            self.w.step("usb: a host plugs in for one query and unplugs")
            try:
                port = open_port("usb", self.folder.path)
            except OSError as error:
                self.w.fail("the meter's host ports are there once it is up", f"usb: {error}")
            text, pattern = commands.query(self.rng)
            self.w.step(f"usb (one query): {text}")
            try:
                self.timed_query(port, text, pattern)
            finally:
                port.close()
            return
        self.w.step("usb: cable plugged in")
        self.usb_plugged = True
        self.plug_usb()

    def second_host(self):
        try:
            port = open_port("usb", self.folder.path)
        except OSError as error:
            self.w.note(f"the second host could not connect: {error}")
            return
        try:
            closed = port.reader.closed.wait(2.0 * self.slow)
            self.w.check(closed, "one host at a time on USB: a second one is closed at once",
                         "a second host's connection stayed open while the first was connected")
        finally:
            port.close()

    def step_clock(self):
        port = self.port_for_command()
        text = commands.clock_command(self.rng)
        reply = self.command(port, text)
        if reply == "*" and text.startswith("$CD"):
            got = self.timed_query(port, "$QD", re.compile(rb"\*[0-9]{2}/[0-9]{2}/[0-9]{4}"))
            # Midnight may pass between the two; a minute of the day's end is left alone.
            if got and time.localtime().tm_hour * 60 + time.localtime().tm_min < 23 * 60 + 58:
                self.w.check(got[1:] == text.split()[1], "a date the host set reads back",
                             f"{text} answered '*', then $QD answered {got}")

    def step_host_screenshot(self):
        """The host's "DI" sequence: sizes, every slice, free."""
        port = self.ports.get("usb")
        self.w.step("usb: the host takes the screen ($DI 0, the slices, $DI -1)" if port else
                    "host screenshot: not taken, the USB cable is unplugged")
        if not port:
            return
        first = self.timed_query(port, "$DI 0", re.compile(rb"\* [0-9]+ [0-9]+ [0-9]+ [0-9]+"))
        fields = first.split()
        slices = (int(fields[2]) + 499) // 500
        for k in range(1, slices + 1):
            answer = ask(port, f"$DI {k}", 3.0 * self.slow, accept=lambda line: line[:1] == b"*" and len(line) > 400)
            self.w.check(answer.line is not None and answer.seconds <= commands.QUERY_TIME_LIMIT,
                         "every $ query is answered within 1 s",
                         f"$DI {k} of {slices}: {answer.text()!r:.40} after {answer.seconds:.2f} s")
        self.timed_query(port, "$DI -1", re.compile(rb"\* 0 0 0 500"))


def port_name(port):
    if port is None:
        return "no port"
    return "usb" if port.__class__.__name__ == "UsbPort" else "rs232"
