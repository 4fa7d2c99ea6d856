/*
 * Parses JSON by recursive descent over code points that the Reader hands out one at a time.
 * parseValueAt picks a routine from the first character that is not white space, and arrays and
 * objects call back into it with a depth one greater. Each routine starts after the character that
 * selected it, except parseNumber, which needs that character pushed back. Values are built in
 * place in the caller's Value, and every fault leaves through fail as an exception, so no routine
 * returns a status.
 */
#include "meter/ui/JsonReader.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>

#include "meter/ui/JsonParseError.h"

namespace Json {

namespace {

// Being noreturn, it lets functions such as decodeUtf8 end in a call to it without a return value.
[[noreturn]] void fail(const char* message) { throw ParseError(message); }

bool isDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// The bytes are viewed as unsigned so that those from 0x80 up compare as 128 to 255; with a signed
// char they would be negative and pass for ASCII.
Reader::Reader(const char* begin, const char* end)
    : m_cursor(reinterpret_cast<const unsigned char*>(begin)),
      m_end(reinterpret_cast<const unsigned char*>(end)) {}

Reader::Reader(std::string_view bytes) : Reader(bytes.data(), bytes.data() + bytes.size()) {}

// The pushed-back slot is served before the bytes, and -1 marks it empty, which works because no
// code point is negative. The end of input is thrown, not returned, so callers have no end value
// to test for.
int Reader::nextChar() {
    if (m_pushedBack >= 0) {
        const int c = m_pushedBack;
        m_pushedBack = -1;
        return c;
    }
    if (m_cursor == m_end) {
        fail("Expected more input");
    }
    if (*m_cursor < 0x80) {
        return *m_cursor++;
    }
    return decodeUtf8();
}

int Reader::nextNonSpace() {
    for (;;) {
        const int c = nextChar();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return c;
        }
    }
}

void Reader::appendPlainRun(std::wstring& text) {
    // A pushed-back character comes before the cursor; taking the run first would put the text out
    // of order.
    if (m_pushedBack >= 0) {
        return;
    }
    const unsigned char* run = m_cursor;
    while (run != m_end && *run >= 0x20 && *run < 0x80 && *run != '"' && *run != '\\') {
        ++run;
    }
    // Each byte widens to one wide character, which is right only because an ASCII byte equals its
    // code point.
    text.append(m_cursor, run);
    m_cursor = run;
}

// Needs at least one byte left, which nextChar has checked. The lead byte gives the length and the
// top bits, and each trail byte adds six more: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
// Surrogates written as three bytes pass here; in strings appendCodePoint refuses them.
int Reader::decodeUtf8() {
    const unsigned lead = *m_cursor++;
    if (lead < 0x80) {
        return static_cast<int>(lead);
    }
    if (lead < 0xC0) {
        fail("Bad UTF-8: unexpected trail byte");
    }
    if (lead < 0xE0) {
        const int codePoint = static_cast<int>((lead & 0x1F) << 6) | trailBits();
        // Two bytes must encode at least 0x80, so C0 80, which would decode to 0, is refused; the
        // longer forms have their own lower limits.
        if (codePoint < 0x80) {
            fail("Bad UTF-8: overlong sequence");
        }
        return codePoint;
    }
    if (lead < 0xF0) {
        int codePoint = static_cast<int>((lead & 0x0F) << 12);
        // The trail bytes are read in separate statements because operands of one expression have
        // no fixed order of evaluation, and each call moves the cursor.
        codePoint |= trailBits() << 6;
        codePoint |= trailBits();
        if (codePoint < 0x800) {
            fail("Bad UTF-8: overlong sequence");
        }
        return codePoint;
    }
    if (lead < 0xF8) {
        int codePoint = static_cast<int>((lead & 0x07) << 18);
        codePoint |= trailBits() << 12;
        codePoint |= trailBits() << 6;
        codePoint |= trailBits();
        if (codePoint < 0x10000) {
            fail("Bad UTF-8: overlong sequence");
        }
        // Lead F4 can still overshoot: F4 90 80 80 decodes to 0x110000.
        if (codePoint > 0x10FFFF) {
            fail("Bad UTF-8: out of Unicode range");
        }
        return codePoint;
    }
    fail("Bad UTF-8: invalid lead byte");
}

int Reader::trailBits() {
    if (m_cursor == m_end) {
        fail("Bad UTF-8: expected trail byte");
    }
    const unsigned byte = *m_cursor;
    if (byte < 0x80 || byte > 0xBF) {
        fail("Bad UTF-8: unexpected non-trail byte");
    }
    ++m_cursor;
    return static_cast<int>(byte & 0x3F);
}

namespace {

// Powers of ten in the range where most document numbers fall, taken from std::pow once, so that
// a lookup gives exactly what the power function gives.
double powerOfTen(long long exponent) {
    static const std::array<double, 45> table = [] {
        std::array<double, 45> powers{};
        for (int i = 0; i < 45; ++i) {
            powers[i] = std::pow(10.0, i - 22);
        }
        return powers;
    }();
    if (exponent >= -22 && exponent <= 22) {
        // Exponent -22 is slot 0, 0 is slot 22 and 22 is slot 44.
        return table[static_cast<std::size_t>(exponent + 22)];
    }
    return std::pow(10.0, static_cast<double>(exponent));
}

// Numbers are accumulated digit by digit in double precision, without an intermediate text.
double parseNumber(Reader& reader) {
    // All digits go into one mantissa while the exponent counts the places after the point. For
    // "-12.5e1" the mantissa is 125 and the exponent -1 + 1 = 0, giving -125.
    int c = reader.nextNonSpace();
    bool negative = false;
    if (c == '-') {
        negative = true;
        c = reader.nextChar();
    }
    double mantissa = 0.0;
    long long exponent = 0;
    if (c >= '1' && c <= '9') {
        do {
            mantissa = mantissa * 10.0 + (c - '0');
            c = reader.nextChar();
        } while (isDigit(c));
    } else if (c == '0') {
        // A leading zero stands alone: in "012" the 1 is not consumed as a digit but pushed back,
        // and an enclosing array or object then refuses it as a separator.
        c = reader.nextChar();
    } else {
        fail("Expected digit");
    }
    if (c == '.') {
        c = reader.nextChar();
        if (!isDigit(c)) {
            fail("Expected digit after '.'");
        }
        do {
            mantissa = mantissa * 10.0 + (c - '0');
            --exponent;
            c = reader.nextChar();
        } while (isDigit(c));
    }
    if (c == 'e' || c == 'E') {
        c = reader.nextChar();
        bool negativeExponent = false;
        if (c == '+' || c == '-') {
            negativeExponent = c == '-';
            c = reader.nextChar();
        }
        if (!isDigit(c)) {
            fail("Expected digit for exponent");
        }
        // Past this bound every power of ten is already zero or infinite; stopping the growth
        // keeps an absurdly long exponent from overflowing the count.
        constexpr long long exponentBound = 100000;
        long long digits = 0;
        do {
            // A count of 99999 may still take one more digit, so it never exceeds 999999.
            if (digits < exponentBound) {
                digits = digits * 10 + (c - '0');
            }
            c = reader.nextChar();
        } while (isDigit(c));
        exponent += negativeExponent ? -digits : digits;
    }
    // The end of a number shows only in the character after it, which may be the comma or bracket
    // the caller needs.
    reader.pushBack(c);
    // A power of ten below the doubles' range is zero while the number itself need not be (many
    // digits before a far exponent): such a number is scaled in two steps.
    constexpr long long smallestSafePower = -300;
    // For exponent -310 the mantissa is multiplied by 1e-10 first and then by 1e-300.
    const double result = exponent < smallestSafePower
                              ? mantissa * powerOfTen(exponent - smallestSafePower) * powerOfTen(smallestSafePower)
                              : mantissa * powerOfTen(exponent);
    return negative ? -result : result;
}

// Stores one element per code point, so values above 0xFFFF need a wchar_t wider than 16 bits.
void appendCodePoint(std::wstring& text, long codePoint) {
    if (codePoint < 0 || codePoint >= 0x110000) {
        fail("Invalid character");
    }
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
        fail("Invalid character (lone surrogate?)");
    }
    text.push_back(static_cast<wchar_t>(codePoint));
}

int readHex4(Reader& reader) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = reader.nextChar();
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            fail("Expected hex digit");
        }
        value = value * 16 + digit;
    }
    return value;
}

// Entered after the "u". A high surrogate must be followed at once by an escaped low one, and the
// two join into one code point: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
long readUnicodeEscape(Reader& reader) {
    const int unit = readHex4(reader);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (reader.nextChar() != '\\' || reader.nextChar() != 'u') {
            fail("Expected '\\u' for low surrogate");
        }
        const int low = readHex4(reader);
        if (low < 0xDC00 || low > 0xDFFF) {
            fail("Expected low surrogate");
        }
        return 0x10000 + ((static_cast<long>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        fail("Low surrogate illegal here");
    }
    return unit;
}

// Entered after the opening quotation mark; reads up to and including the closing one.
void parseStringBody(Reader& reader, std::wstring& text) {
    for (;;) {
        // After the run, the next character is a quotation mark, a backslash, a control character
        // or a code point beyond ASCII.
        reader.appendPlainRun(text);
        const int c = reader.nextChar();
        if (c == '"') {
            return;
        }
        if (c < 0x20) {
            fail("Illegal character in string");
        }
        if (c != '\\') {
            appendCodePoint(text, c);
            continue;
        }
        switch (reader.nextChar()) {
        case '"': text.push_back(L'"'); break;
        case '/': text.push_back(L'/'); break;
        case '\\': text.push_back(L'\\'); break;
        case 'b': text.push_back(0x08); break;
        case 'f': text.push_back(0x0C); break;
        case 'n': text.push_back(0x0A); break;
        case 'r': text.push_back(0x0D); break;
        case 't': text.push_back(0x09); break;
        case 'u': appendCodePoint(text, readUnicodeEscape(reader)); break;
        default: fail("Illegal escape character");
        }
    }
}

// The caller has consumed the first letter. The character after the word is not looked at, so in
// "truex" the x is left for the caller.
void expectLetters(Reader& reader, const char* rest, const char* message) {
    for (; *rest; ++rest) {
        if (reader.nextChar() != *rest) {
            fail(message);
        }
    }
}

void parseValueAt(Reader& reader, Value& value, int depth);

void parseArray(Reader& reader, Value& value, int depth) {
    // Set at once, but filled only after the closing bracket, so a fault among the elements leaves
    // an empty array.
    value = Array();
    int c = reader.nextNonSpace();
    if (c == ']') {
        return;
    }
    reader.pushBack(c);
    // Elements are gathered where they never move: a value's move is not noexcept (its recursive
    // parts live behind allocating wrappers), so a growing vector would deep-copy every element.
    std::deque<Value> items;
    for (;;) {
        items.emplace_back();
        // After a comma a value is required: in "[1,]" the bracket reaches parseNumber, which
        // fails with "Expected digit".
        parseValueAt(reader, items.back(), depth);
        c = reader.nextNonSpace();
        if (c == ']') {
            break;
        }
        if (c != ',') {
            fail("Expected ',' or ']'");
        }
    }
    Array& array = boost::get<Array>(value);
    // With the room reserved, the pushes below never reallocate, so each element is moved just
    // once.
    array.reserve(items.size());
    for (Value& item : items) {
        array.push_back(std::move(item));
    }
}

void parseObject(Reader& reader, Value& value, int depth) {
    value = Object();
    Object& object = boost::get<Object>(value);
    int c = reader.nextNonSpace();
    if (c == '}') {
        return;
    }
    reader.pushBack(c);
    std::wstring name;
    for (;;) {
        if (reader.nextNonSpace() != '"') {
            fail("Expected '\"'");
        }
        // The name was moved from in the last round and parseStringBody only appends, so it must
        // be emptied first.
        name.clear();
        parseStringBody(reader, name);
        // The repeated name is refused before the colon is looked for.
        const auto [member, inserted] = object.try_emplace(std::move(name));
        if (!inserted) {
            fail("Element already present in object");
        }
        if (reader.nextNonSpace() != ':') {
            fail("Expected ':'");
        }
        // The member is parsed in its final place; map nodes do not move, so the reference holds
        // through nested parsing.
        parseValueAt(reader, member->second, depth);
        c = reader.nextNonSpace();
        if (c == '}') {
            return;
        }
        if (c != ',') {
            fail("Expected ',' or '}'");
        }
    }
}

// The depth counts the arrays and objects already open around this value.
void parseValueAt(Reader& reader, Value& value, int depth) {
    const int c = reader.nextNonSpace();
    switch (c) {
    case '"': {
        value = std::wstring();
        parseStringBody(reader, boost::get<std::wstring>(value));
        break;
    }
    case '[':
    case '{':
        // The outermost value has depth 0, so 256 levels are accepted and the 257th is refused.
        if (depth == maxNesting) {
            fail("Nesting too deep");
        }
        if (c == '[') {
            parseArray(reader, value, depth + 1);
        } else {
            parseObject(reader, value, depth + 1);
        }
        break;
    case 't':
        expectLetters(reader, "rue", "Expected 'true'");
        value = true;
        break;
    case 'f':
        expectLetters(reader, "alse", "Expected 'false'");
        value = false;
        break;
    case 'n':
        expectLetters(reader, "ull", "Expected 'null'");
        value = Null();
        break;
    default:
        // Any other character is taken as the start of a number, so stray text is reported as
        // "Expected digit".
        reader.pushBack(c);
        value = parseNumber(reader);
        break;
    }
}

}  // namespace

void parseValue(Reader& reader, Value& value) { parseValueAt(reader, value, 0); }

}  // namespace Json
