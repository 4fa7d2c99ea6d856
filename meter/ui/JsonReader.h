#pragma once
// The program's own JSON reader: one forward pass over UTF-8 bytes held in memory, with a single
// pushed-back character and no other look-ahead. Every fault throws Json::ParseError with one of
// a fixed set of messages; nothing is printed.

#include <cstddef>
#include <string>
#include <string_view>

#include "meter/ui/JsonValue.h"

namespace Json {

// The reader's input state over bytes that belong to the caller and must outlive the parse.
class Reader {
public:
    Reader(const char* begin, const char* end);
    explicit Reader(std::string_view bytes);

    // The next code point; throws "Expected more input" at the end of the bytes.
    int nextChar();
    // The next code point that is not white space (space, tab, line feed, carriage return).
    int nextNonSpace();
    // Makes `c` the next character again (one slot; numbers end this way).
    void pushBack(int c) { m_pushedBack = c; }

    // Appends the run of plain printable ASCII string characters that starts at the cursor (none
    // of quotation mark, backslash or control characters). Strings are mostly such runs; taking
    // them whole keeps the reader fast without changing what it accepts.
    void appendPlainRun(std::wstring& text);

private:
    int decodeUtf8();
    int trailBits();

    int m_pushedBack = -1;
    const unsigned char* m_cursor;
    const unsigned char* m_end;
};

// Parses exactly one JSON value (leading white space skipped) into `value`, replacing what it
// held. Text after the value is not examined; a character that ended a number stays pushed back.
// On a fault the value is left partly built. Nesting deeper than maxNesting arrays and objects is
// refused with "Nesting too deep" rather than descending without bound.
void parseValue(Reader& reader, Value& value);

constexpr int maxNesting = 256;

}  // namespace Json
