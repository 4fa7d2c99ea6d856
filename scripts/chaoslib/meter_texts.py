"""The meter's interface texts in its two languages, for reading its screen in either.

They are read from the string tables the meter is built from (its English table and the Russian
text library), so the walk looks for exactly what the meter draws.
"""

import os
import re

_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_TABLES = [os.path.join(_ROOT, "meter", "resources", "EnglishStrings.cpp"),
           os.path.join(_ROOT, "langres", "russian", "RussianStrings.cpp")]
_ENTRY = re.compile(r'stringResource\(\s*(\d+),\s*((?:L"(?:[^"\\]|\\.)*"\s*)+)\)')
_LITERAL = re.compile(r'L"((?:[^"\\]|\\.)*)"')
_ESCAPE = re.compile(r'\\(u[0-9A-Fa-f]{4}|x[0-9A-Fa-f]+|.)')

_tables = None


def _unescape(text):
    def one(match):
        code = match.group(1)
        if code[0] in "ux":
            return chr(int(code[1:], 16))
        return {"n": "\n", "t": "\t", "r": "\r"}.get(code, code)
    return _ESCAPE.sub(one, text)


def _load():
    tables = []
    for path in _TABLES:
        table = {}
        with open(path, encoding="utf-8") as source:
            for match in _ENTRY.finditer(source.read()):
                table[int(match.group(1))] = "".join(_unescape(s) for s in _LITERAL.findall(match.group(2)))
        tables.append(table)
    return tables


def text_of(english):
    """The English text and its Russian translations (of every string that has that English
    text; the English one where a string has no translation)."""
    global _tables
    if _tables is None:
        _tables = _load()
    english_table, russian_table = _tables
    texts = [english]
    for number, text in english_table.items():
        if text == english and russian_table.get(number, english) not in texts:
            texts.append(russian_table.get(number, english))
    if not any(text == english for text in english_table.values()):
        raise KeyError(f"the meter has no text '{english}'")
    return texts
