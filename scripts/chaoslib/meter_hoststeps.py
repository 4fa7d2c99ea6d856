"""The host's steps in the meter's chaos walk: commands and queries on the USB socket and the
RS232 terminal, frames that are no commands, the cable, a second host, the clock, the EEPROM's
words, the screen taken over the link.

A mixin of chaoslib.meter's MeterModel. Each step draws all it will use first (the port among
them), and only then looks whether it can be taken.
"""

import re
import time

from chaoslib import meter_commands as commands
from chaoslib.meter_clock import DATE_REPLY, date_in_years, draw_setting
from chaoslib.meter_eeprom import HOST_WORDS_FROM
from chaoslib.meter_host import ask, open_port

UNPLUGGED = "the USB cable is unplugged"
RK_REPLY = re.compile(rb"\*[0-9A-Fa-f]{4} [0-9]")


class MeterHostSteps:
    def open_ports(self):
        self.close_ports()
        try:
            self.ports["rs232"] = open_port("rs232", self.folder.path)
        except OSError as error:
            self.w.fail("the meter's host ports are there once it is up", f"rs232: {error}")
        if self.state.usb_plugged:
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
        self.state.usb_plugged = True
        self.plug_usb()

    def close_ports(self):
        for port in self.ports.values():
            port.close()
        self.ports.clear()

    def draw_port(self):
        """The port a host step uses: drawn whether or not its cable is in."""
        return self.rng.choice(["rs232", "usb"])

    def no_port(self, what, name):
        """True (after logging the step as not taken) when the drawn port is not there."""
        if name in self.ports:
            return False
        self.w.not_taken(what, UNPLUGGED if name == "usb" else "the terminal is closed")
        return True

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
        state = self.state.start
        if head == "$KF" and len(words) > 1:
            state.pc_control = words[1] == "3" or (state.pc_control and words[1] != "2")
        if head == "$RE" and len(words) > 1 and words[1] == "0":
            state.pc_control = False  # the meter's restart ends remote control
        if head == "$MZ" and len(words) > 1:
            state.head_off = words[1] == "280"
        if head == "$RE" and len(words) > 1 and words[1] == "1":
            state.head_off = False
        if head == "$HRPW" or head == "$WK":
            state.disturbed = True
        if text.startswith("$AZ") and text not in commands.HARMLESS_HEAD_COMMANDS:
            state.disturbed = True
        if head == "$SK":
            state.keys = True
            self.clock.forget("a key the host pressed may have set the clock (the date editor)")
        if head in ("$CD", "$CT"):
            self.clock.forget("the host set only half of the clock")

    def step_query(self):
        text, pattern = commands.query(self.rng)
        name = self.draw_port()
        what = f"{name}: {text} (a query: answered within {commands.QUERY_TIME_LIMIT:.0f} s, times the build's slowness)"
        if self.down(what) or self.no_port(what, name):
            return
        self.w.step(what)
        self.timed_query(self.ports[name], text, pattern)

    def timed_query(self, port, text, pattern):
        """Asks a query the meter answers itself: the answer comes within the limit, and a date
        it answers is always one the host may set."""
        if port is None:
            return None
        limit = commands.QUERY_TIME_LIMIT * self.slow
        try:
            answer = ask(port, text, 3.0 * self.slow, accept=lambda line: pattern.match(line) is not None)
        except OSError as error:
            self.w.fail("every $ query is answered within 1 s (times the build's slowness)", f"{text}: cannot send: {error}")
        self.w.note(f"reply {answer.text()!r} in {answer.seconds:.3f} s")
        if answer.line is None or answer.seconds > limit:
            self.check_after_step()  # a meter that ended says why first
            self.w.fail("every $ query is answered within 1 s (times the build's slowness)",
                        f"{text} on {port_name(port)}: " + (f"answered after {answer.seconds:.2f} s (limit {limit:.1f} s)"
                                                            if answer.line is not None else
                                                            f"no answer in {answer.seconds:.1f} s")
                        + (f" (other replies: {answer.skipped[:4]})" if answer.skipped else ""))
        reply = answer.text()
        if DATE_REPLY.match(answer.line):
            self.w.check(date_in_years(reply), "the meter's clock never leaves the years the host may set (2000 to 2070)",
                         f"$QD answered {reply}")
        return reply

    def step_command(self):
        text = commands.state_command(self.rng)
        name = self.draw_port()
        if self.down(text) or self.no_port(text, name):
            return
        self.command(self.ports[name], text)

    def step_invalid(self):
        name = self.draw_port()
        frame = commands.invalid_frame(self.rng, name == "usb")
        what = f"{name}: a frame that is no command: {frame[:40]!r}" + (f" ({len(frame)} bytes)" if len(frame) > 40 else "")
        if self.down(what) or self.no_port(what, name):
            return
        self.w.step(what)
        port = self.ports[name]
        try:
            port.reader.drain()
            port.write(frame)
        except OSError as error:
            self.w.note(f"cannot send: {error}")
        time.sleep(0.2)

    def step_head_command(self):
        text = commands.head_command(self.rng)
        name = self.draw_port()
        if self.down(text) or self.no_port(text, name):
            return
        self.command(self.ports[name], text, timeout=6.0)

    def step_cable(self):
        terminal, second, one_query = self.rng.random(), self.rng.random(), self.rng.random()
        text, pattern = commands.query(self.rng)
        if self.down("cable"):
            return
        if terminal < 0.15:
            self.w.step("rs232: the terminal closed and opened again")
            port = self.ports.pop("rs232", None)
            if port:
                port.close()
            self.ports["rs232"] = open_port("rs232", self.folder.path)
            return
        if self.state.usb_plugged:
            if second < 0.5:
                self.w.step("usb: a second host connects while the first is there (it is closed at once)")
                self.second_host()
                return
            self.w.step("usb: cable unplugged")
            port = self.ports.pop("usb", None)
            if port:
                port.close()
            self.state.usb_plugged = False
            return
        if one_query < 0.4:
            self.w.step(f"usb: a host plugs in for one query ({text}) and unplugs")
            try:
                port = open_port("usb", self.folder.path)
            except OSError as error:
                self.w.fail("the meter's host ports are there once it is up", f"usb: {error}")
            try:
                self.timed_query(port, text, pattern)
            finally:
                port.close()
            return
        self.w.step(f"usb: cable plugged in, and the host asks {text}")
        self.state.usb_plugged = True
        self.plug_usb()
        self.served(self.ports["usb"], text, pattern)

    def served(self, port, text, pattern):
        """A host that plugs in once the last one has left is served (not taken for a second one)."""
        try:
            answer = ask(port, text, 3.0 * self.slow, accept=lambda line: pattern.match(line) is not None)
        except OSError as error:
            answer = None
            self.w.note(f"cannot send: {error}")
        self.w.check(answer is not None and answer.line is not None,
                     "a host that plugs in once the last one has left is served",
                     f"{text} on the new connection: " + ("the meter closed it" if answer is None or
                                                          port.reader.closed.is_set() else "no answer"))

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
        """The host sets the clock (date and time, now and then toward its last minute, or only
        one of them) and reads it back."""
        kind = self.rng.choices(["both", "date", "time"], [6, 2, 2])[0]
        moment = draw_setting(self.rng)
        name = self.draw_port()
        if self.down("clock") or self.no_port("clock", name):
            return
        port = self.ports[name]
        if kind == "both":
            self.set_clock(port, moment, "by the host")
            self.check_clock(port, "right after the host set it")
            return
        text = f"$CD {moment:%m/%d/%Y}" if kind == "date" else f"$CT {moment:%H:%M}"
        reply = self.command(port, text)
        self.w.check(reply == "*", "the host sets the clock to any minute of 2000 to 2070", f"{text} answered {reply!r}")
        if kind == "date":
            got = self.timed_query(port, "$QD", DATE_REPLY)
            # Midnight may pass between the two: then the next day is right too.
            self.w.check(got[1:] == text.split()[1] or self.clock_near_midnight(port),
                         "a date the host set reads back", f"{text} answered '*', then $QD answered {got}")

    def clock_near_midnight(self, port):
        got = self.timed_query(port, "$QT", re.compile(rb"\*[0-9]{2}:[0-9]{2}"))
        return got in ("*23:59", "*00:00")

    def step_host_screenshot(self):
        """The host's "DI" sequence: sizes, every slice, free."""
        what = "usb: the host takes the screen ($DI 0, the slices, $DI -1)"
        if self.down(what) or self.no_port(what, "usb"):
            return
        port = self.ports["usb"]
        self.w.step(what)
        first = self.timed_query(port, "$DI 0", re.compile(rb"\* [0-9]+ [0-9]+ [0-9]+ [0-9]+"))
        fields = first.split()
        slices = (int(fields[2]) + 499) // 500
        limit = commands.QUERY_TIME_LIMIT * self.slow
        for k in range(1, slices + 1):
            answer = ask(port, f"$DI {k}", 3.0 * self.slow, accept=lambda line: line[:1] == b"*" and len(line) > 400)
            self.w.check(answer.line is not None and answer.seconds <= limit,
                         "every $ query is answered within 1 s (times the build's slowness)",
                         f"$DI {k} of {slices}: {answer.text()!r:.40} after {answer.seconds:.2f} s (limit {limit:.1f} s)")
        self.timed_query(port, "$DI -1", re.compile(rb"\* 0 0 0 500"))

    # --- the EEPROM's words

    def step_eeprom(self):
        """The host writes words in the EEPROM ($WK) and reads them back ($RK); a word of the
        host's own (past the meter's settings cells) reads back as written, now and at every
        later start (meter_eeprom)."""
        address, words, checksum, good = commands.eeprom_write(self.rng)
        other = self.rng.random()
        name = self.draw_port()
        text = f"$WK {address:X} {len(words)} " + " ".join(f"{word:04X}" for word in words) + f" {checksum:04X}"
        if self.down(text) or self.no_port(text, name):
            return
        port = self.ports[name]
        reply = self.command(port, text)
        # Known answer: the walk made the checksum, right or wrong on purpose.
        wanted = "*" if good else "?CHECKSUM ERROR"
        self.w.check(reply == wanted, "the EEPROM takes the words the host writes, and refuses a wrong checksum",
                     f"{text} answered {reply!r}, not {wanted!r}")
        if not good:
            return
        self.eeprom.wrote(address, words)
        expected = self.eeprom.expected()
        for offset, word in enumerate(words):
            if address + offset >= HOST_WORDS_FROM:
                self.check_eeprom_word(port, address + offset, word, "right after $WK")
        addresses = sorted(expected)
        if addresses:
            pick = addresses[int(other * len(addresses))]
            self.check_eeprom_word(port, pick, expected[pick], "a word written before")

    def check_eeprom_word(self, port, address, value, when):
        got = self.timed_query(port, f"$RK {address:X} 1", RK_REPLY)
        words = got.split()[2:]
        self.w.check(len(words) == 1 and int(words[0], 16) == value,
                     "a word the host wrote in the EEPROM reads back as written ($RK), in the same start and after",
                     f"{when}: $RK {address:X} 1 answered {got}; the host wrote {value:04X} there "
                     f"(walk's record of the EEPROM: {self.eeprom.describe()})")


def port_name(port):
    if port is None:
        return "no port"
    return "usb" if port.__class__.__name__ == "UsbPort" else "rs232"
