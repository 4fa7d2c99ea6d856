#pragma once
// The scanning rules of the XML reader over a terminated wide text. Every search stops at the
// terminating null; none reads beyond it.

#include <string>

namespace xmlscan {

// The escape character the searches for a character and for a closing quote always honour.
constexpr wchar_t backslash = L'\\';

bool isSpace(wchar_t c);
const wchar_t* skipSpace(const wchar_t* p);
// The first position holding a character of `set`, or null when the text ends first.
const wchar_t* findFirstOf(const wchar_t* p, const wchar_t* set);
// The first unescaped `wanted` (an escape character hides the one after it), or the end.
const wchar_t* findChar(const wchar_t* p, wchar_t wanted, wchar_t escape = backslash);
// The first unescaped character of `set` (an escape character itself never counts), or the end.
const wchar_t* findFirstOfEscaped(const wchar_t* p, const wchar_t* set, wchar_t escape);
// Where `terminator` starts, compared ignoring case; no match starts at an escape character and
// escape characters inside the comparison are skipped. `after` is the position after the match.
// Null when the text ends first (then `after` is the end).
const wchar_t* findTerminator(const wchar_t* p, const wchar_t* terminator, wchar_t escape,
                              const wchar_t*& after);
// True when the text at `p` begins with `prefix`, compared ignoring case.
bool startsWithIgnoringCase(const wchar_t* p, const wchar_t* prefix);
// The range as a text: white space at both ends dropped with `trim`; with an escape character,
// every unescaped escape character dropped and the character after it kept as it is.
std::wstring rangeText(const wchar_t* start, const wchar_t* end, bool trim, wchar_t escape);

// XML's characters: tab, line feed, carriage return and Unicode but the other C0 controls, the
// surrogates, U+FFFE and U+FFFF.
bool isXmlChar(wchar_t c);
// The characters XML lets begin a name, and those it lets follow.
bool isNameStartChar(wchar_t c);
bool isNameChar(wchar_t c);
// A byte of the file that is no UTF-8, which the reading kept as U+DC00 + byte so that a file name
// holding it names that file (XmlEncoding.h): the file's own, not a garbled character.
bool isKeptByte(wchar_t c);
// The first position of [start, end) holding a character XML allows nowhere (but a kept byte) or
// one of `refused`; null when there is none.
const wchar_t* findRefused(const wchar_t* start, const wchar_t* end, const wchar_t* refused);
// The first position of [start, end) where the range stops being an XML name (`start` when no name
// begins there, also for an empty range); null for a whole name.
const wchar_t* findNotName(const wchar_t* start, const wchar_t* end);

}  // namespace xmlscan
