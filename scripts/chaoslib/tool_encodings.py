"""The encodings an older or another system's editor saves the tool's text files in: UTF-16 with or
without a byte-order mark (as Windows' own editors and profile functions write it), and Windows-1252.
The walk writes settings, `player.ini`, `ucl.xml` and world files in them and reads back what the
tool keeps, whichever encoding it keeps it in."""

import re

UTF16_BOM = "UTF-16 with a byte-order mark"
UTF16_BARE = "UTF-16 without a byte-order mark"
UTF16BE_BOM = "UTF-16 big-endian with a byte-order mark"
CP1252 = "Windows-1252"
ENCODINGS = (UTF16_BOM, UTF16_BARE, UTF16BE_BOM, CP1252)

# A refusal that names the encoding it met, as the README asks of a file the tool does not read.
NAMES_ENCODING = re.compile(r"UTF-?16|UTF-?32|Windows-1252|encoding", re.I)


def encode(text, encoding):
    """The bytes of `text` in `encoding` (None or "": UTF-8); None when the text has no form in it."""
    if not encoding:
        return text.encode("utf-8", "surrogateescape")
    try:
        if encoding == UTF16_BOM:
            return b"\xff\xfe" + text.encode("utf-16-le")
        if encoding == UTF16_BARE:
            return text.encode("utf-16-le")
        if encoding == UTF16BE_BOM:
            return b"\xfe\xff" + text.encode("utf-16-be")
        return text.encode("cp1252")
    except UnicodeEncodeError:
        return None


def decode(data):
    """Text of a file the tool may keep in UTF-16 (a byte-order mark, or every other byte 0 in
    its first line) or UTF-8 (bytes no UTF-8 holds kept as escapes)."""
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "replace")
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace")
    head = data[:64]
    if len(head) >= 4 and head[1::2].count(0) == len(head[1::2]) and head[0::2].count(0) == 0:
        return data.decode("utf-16-le", "replace")
    return data.decode("utf-8", "surrogateescape")


def as_read_in_utf8(text):
    """How `text` saved in Windows-1252 reads as UTF-8 with its other bytes kept: the form a
    value keeps when the tool takes the file's bytes as they are."""
    try:
        return text.encode("cp1252").decode("utf-8", "surrogateescape")
    except UnicodeEncodeError:
        return text


def is_utf16(encoding):
    return encoding in (UTF16_BOM, UTF16_BARE, UTF16BE_BOM)
