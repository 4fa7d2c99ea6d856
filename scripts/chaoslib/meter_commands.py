"""The host commands the meter's chaos walk sends: the meter's own queries with the form of their
answers, the commands that change its state, and frames that are no commands at all.

Every choice here is drawn from the walk's random source alone.
"""

import re

# The meter's own queries, which it answers itself (never the head), and the form of each answer:
# a reply of another form is a late reply to an earlier command. Each must come within a second.
QUERY_TIME_LIMIT = 1.0
QUERIES = [
    ("$VE", r"\*(VX|KQ)[0-9]"),
    ("$VE 5", r"\*(VX|KQ)[0-9]"),
    ("$VF", r"\*(VX|KQ)[0-9.]+"),
    ("$VB", r"\*[0-9]"),
    ("$II", r"\*(VLTX|XXXX)"),
    ("$HW 1", r"\*"),
    ("$HW 2", r"\*"),
    ("$HP", r"\*"),
    ("$AE", r"\*1"),
    ("$GE", r"\*"),
    ("$BV", r"\*-?[0-9]"),
    ("$BS", r"\*-?[0-9]"),
    ("$RC", r"\*[01]"),
    ("$AD {ch}", r"\*-?[0-9]"),
    ("$CV {ch}", r"\*-?[0-9]"),
    ("$HRPR {bank} {pin}", r"\*[01]"),
    ("$QT", r"\*[0-9]{2}:[0-9]{2}"),
    ("$QD", r"\*[0-9]{2}/[0-9]{2}/[0-9]{4}"),
    ("$RK {address} {count}", r"\*[0-9A-Fa-f]{4} [0-9]"),
    ("$KP", r"\* [01]( [01]){9}"),
]

# Where the board's hardware type lies (EEPROM word 4, bytes 8 and 9): the walk never writes it, as
# a meter of another type shows only the wrong-hardware screen, which no key leaves.
HARDWARE_TYPE_WORD = 4


def query(rng):
    """(command, pattern of its answer)."""
    text, pattern = rng.choice(QUERIES)
    text = text.format(ch=rng.randrange(8), bank=rng.randrange(5), pin=rng.randrange(32),
                       address=f"{rng.randrange(0x3F8):X}", count=rng.randrange(1, 9))
    return text, re.compile(pattern.encode())


def state_command(rng):
    """A command that changes the meter's state (none that ends the program)."""
    kind = rng.choices(
        ["mode", "shortcut", "restart", "power", "stream", "key", "keypad", "zero", "serial",
         "charger", "quarn", "folder", "service", "pins"],
        [14, 6, 5, 8, 6, 8, 5, 4, 2, 2, 2, 2, 3, 1])[0]
    if kind == "mode":
        return f"$MM {rng.choices([0, 1, 2, 3, 4, 5, 10, 14, 16, rng.randrange(17)], [2, 6, 4, 2, 3, 1, 3, 1, 1, 2])[0]}"
    if kind == "shortcut":
        return rng.choice(["$FP", "$FP f", "$FP l", "$FE", "$FB", f"$FS {rng.choice([0, 1, 2, 3, 5, 9, 10])}"])
    if kind == "restart":
        return rng.choice(["$RE 0", "$RE 1", "$RE 1", "$RE"])
    if kind == "power":
        return rng.choice(["$MZ 280", "$MZ 281", "$MZ 282", "$MZ 282"])
    if kind == "stream":
        return rng.choice(["$CS 2", "$CS 1", "$CS 2"])
    if kind == "key":
        return f"$SK {rng.randrange(10)}"
    if kind == "keypad":
        return f"$KF {rng.choice([0, 1, 2, 3, 0, 2])}"
    if kind == "zero":
        return rng.choice(["$ZE", "$ZA", "$ZS", "$ZQ"])
    if kind == "serial":
        return f"$WS {rng.randrange(4294967295)}"
    if kind == "charger":
        return rng.choice(["$RC 0", "$RC 1"])
    if kind == "quarn":
        return f"$BQ {rng.randrange(3)}"
    if kind == "folder":
        return "$DE"
    if kind == "service":
        return rng.choice(["$REUSB", "$NORES", "$AVMEM", "$RSPRN"])
    return f"$HRPW {rng.randrange(5)} {rng.randrange(32)} {rng.randrange(2)}"


def eeprom_write(rng):
    """(word address, words, checksum, whether the checksum is right): now and then a settings
    cell of the meter's, mostly the host's own words; one write in five has a wrong checksum."""
    count = rng.randrange(1, 5)
    low = rng.random() < 0.25
    address = rng.randrange(0x20, 0x53) if low else rng.randrange(0x53, 0x400 - count)
    if address <= HARDWARE_TYPE_WORD < address + count:
        address = HARDWARE_TYPE_WORD + 1
    words = []
    for _ in range(count):
        kind, word, small = rng.randrange(4), rng.randrange(0x10000), rng.randrange(10)
        words.append([0, 0xFFFF, word, small][kind])
    checksum = (address + count + sum(words)) & 0xFFFF
    good = rng.random() >= 0.2
    return address, words, checksum if good else checksum ^ 1, good


# Head commands the walk passes through the meter that leave the head's streaming and its runs
# alone: the walk's promises about a running exposure hold after them.
HARMLESS_HEAD_COMMANDS = ["$AZ$VE", "$AZ $VE", "$SA", "$RR", "$CQ 0", "$RQ 0", "$DC 0", "$AZ$HI", "$II 1"]


def head_command(rng):
    return rng.choice(HARMLESS_HEAD_COMMANDS + ["$WL 3", "$WN 1", "$AZ$WN 0", "$XX 1"])


def invalid_frame(rng, usb):
    """A frame that is no command the meter knows, or no command at all (as bytes)."""
    kind = rng.randrange(11)
    if kind == 0:
        return b"VE\r\n" if usb else b"VE\r"
    if kind == 1:
        return (b"$" * rng.randrange(1, 5)) + (b"\r\n" if usb else b"\r")
    if kind == 2:
        return b"$" + bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40))) + (b"\r\n" if usb else b"\r")
    if kind == 3:
        return b"$" + b"A" * rng.randrange(1000, 1300) + (b"\r\n" if usb else b"\r")
    if kind == 4 and usb:
        return b"$VE"  # no line end
    if kind == 5:
        return rng.choice([b"$MM x", b"$MM 99", b"$MM -1", b"$FS 7", b"$CS 9", b"$KF 7", b"$SK 12", b"$RE 9",
                           b"$MZ 7", b"$RK 400 9", b"$RK ZZ 1", b"$WK 0", b"$DI 99999", b"$AD 9",
                           b"$HRPR 9 99", b"$CQ", b"$RQ 99999", b"$CQ 1 0"]) + (b"\r\n" if usb else b"\r")
    if kind == 6:
        return rng.choice([b"$CD 13/45/1999", b"$CD 02/30/2071", b"$CD 1/1/2000x", b"$CT 24:00",
                           b"$CT 99:99", b"$CT 1:", b"$CD"]) + (b"\r\n" if usb else b"\r")
    if kind == 7:
        return b"$vE\r\n" if usb else b"$vE\r"
    if kind == 8:
        return b"\r\n" if usb else b"\n\r\n"
    if kind == 9:
        return b"$QQ 1 2 3\r\n" if usb else b"$QQ 1 2 3\r"
    return b"$ve\n" if usb else b"$VE\r\n"


def clock_command(rng):
    if rng.random() < 0.5:
        return f"$CD {rng.randrange(1, 13):02d}/{rng.randrange(1, 29):02d}/{rng.randrange(2000, 2071)}"
    return f"$CT {rng.randrange(24):02d}:{rng.randrange(60):02d}"
