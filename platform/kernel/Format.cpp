/*
 * Formats printf-style text for wide and narrow characters with one template, so both follow the
 * same rules. The formatter walks the format string, parses each directive into a small record,
 * reads the matching argument and appends the padded result to its output. Arguments are read
 * strictly in format order, so each directive must take exactly the argument types it stands for.
 * The bounded functions build the whole text first and then copy what fits.
 */
#include "platform/kernel/Format.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>

namespace platform::kernel {

namespace {

// Both none and l read 32-bit integers; they differ only for characters and strings, where l
// selects a wide argument.
enum class Length { none, hh, h, l, ll, ptr, wide };

// A precision of -1 means none was given, which differs from 0. A conv of 0 means the format ended
// before a conversion letter.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    Length length = Length::none;
    char conv = 0;
};

// Created on first use and kept for the life of the process, so it is never freed.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// Meant for one run per object: run() uses up the copied arguments and moves the output out.
template <class Char>
class Formatter {
public:
    // Works on its own copy of the argument list, so the caller's list is left where it was and
    // the caller still has to end it. The destructor ends the copy.
    Formatter(const Char* format, va_list args) : m_format(format) { va_copy(m_args, args); }
    ~Formatter() { va_end(m_args); }

    std::basic_string<Char> run() {
        for (const Char* p = m_format; *p;) {
            if (*p != '%') {
                m_out += *p++;
                continue;
            }
            ++p;
            if (*p == '%') {
                m_out += *p++;
                continue;
            }
            Spec spec;
            p = parseSpec(p, spec);
            if (spec.conv == 0) {
                // The unfinished directive prints nothing: "100%" gives "100".
                break;  // the format ended inside a directive
            }
            emit(spec);
        }
        return std::move(m_out);
    }

private:
    static constexpr bool wide = sizeof(Char) > 1;

    const Char* parseSpec(const Char* p, Spec& spec) {
        // Flags may come in any order and may repeat. A '0' here is a flag, so in "%08d" the width
        // is 8.
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '+') spec.plus = true;
            else if (*p == ' ') spec.space = true;
            else if (*p == '#') spec.alt = true;
            else if (*p == '0') spec.zero = true;
            else break;
        }
        if (*p == '*') {
            // A width taken from the arguments comes before the precision and the value, as in the
            // format. A negative one means left alignment: -6 acts as "-6" in the directive.
            spec.width = va_arg(m_args, int);
            if (spec.width < 0) {
                spec.left = true;
                spec.width = -spec.width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') spec.width = spec.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            // A dot with no digits means precision 0. A negative precision from the arguments
            // counts as none, because later code tests for values below 0.
            spec.precision = 0;
            if (*p == '*') {
                spec.precision = va_arg(m_args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') spec.precision = spec.precision * 10 + (*p++ - '0');
            }
        }
        auto isIntConv = [](Char c) {
            return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o';
        };
        // The longer prefixes are tested before the shorter ones they begin with; otherwise "hh"
        // would be taken as "h" and the second h as the conversion.
        if (p[0] == 'h' && p[1] == 'h') { spec.length = Length::hh; p += 2; }
        else if (p[0] == 'h') { spec.length = Length::h; ++p; }
        else if (p[0] == 'l' && p[1] == 'l') { spec.length = Length::ll; p += 2; }
        else if (p[0] == 'l') { spec.length = Length::l; ++p; }
        else if (p[0] == 'w') { spec.length = Length::wide; ++p; }
        else if (p[0] == 'q' || p[0] == 'L') { spec.length = Length::ll; ++p; }
        else if (p[0] == 'z' || p[0] == 'j' || p[0] == 't') { spec.length = Length::ptr; ++p; }
        else if ((p[0] == 'I' || p[0] == 'i') && p[1] == '6' && p[2] == '4' && isIntConv(p[3])) {
            // The letter i is also a conversion, so "i64" is a length only when an integer
            // conversion follows. "%i64d" reads 64 bits, while "%i64" at the end of a format
            // prints an int followed by the text 64.
            spec.length = Length::ll;
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') { spec.length = Length::l; p += 3; }
        else if (p[0] == 'I') { spec.length = Length::ptr; ++p; }
        if (*p == 0) {
            return p;
        }
        spec.conv = static_cast<char>(*p++);
        return p;
    }

    void emit(const Spec& spec) {
        switch (spec.conv) {
            case 'd':
            case 'i':
                emitSigned(spec);
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                emitUnsigned(spec, readUnsigned(spec.length));
                break;
            case 'p': {
                // The precision supplies the leading zeros, two digits per byte: 16 digits with
                // 8-byte pointers, also for null.
                Spec hex = spec;
                hex.conv = 'X';
                hex.precision = static_cast<int>(2 * sizeof(void*));
                emitUnsigned(hex, reinterpret_cast<std::uintptr_t>(va_arg(m_args, void*)));
                break;
            }
            case 'c':
            case 'C':
                emitChar(spec);
                break;
            case 's':
            case 'S':
                emitString(spec);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                emitFloat(spec);
                break;
            // Takes the pointer from the list so that later directives stay in step, but writes
            // nothing through it.
            case 'n':
                (void)va_arg(m_args, void*);
                break;
            // An unknown letter is printed as it stands and takes no argument.
            default:
                m_out += static_cast<Char>(spec.conv);
                break;
        }
    }

    // Types smaller than int arrive promoted to int, so they are read as int and then narrowed:
    // 300 with "hh" becomes 44.
    std::int64_t readSigned(Length length) {
        switch (length) {
            case Length::ll:
                return va_arg(m_args, long long);
            case Length::ptr:
                return static_cast<std::int64_t>(va_arg(m_args, std::intptr_t));
            case Length::hh:
                return static_cast<signed char>(va_arg(m_args, int));
            case Length::h:
                return static_cast<short>(va_arg(m_args, int));
            default:
                return va_arg(m_args, int);
        }
    }

    std::uint64_t readUnsigned(Length length) {
        switch (length) {
            case Length::ll:
                return va_arg(m_args, unsigned long long);
            case Length::ptr:
                return static_cast<std::uint64_t>(va_arg(m_args, std::uintptr_t));
            case Length::hh:
                return static_cast<unsigned char>(va_arg(m_args, unsigned));
            case Length::h:
                return static_cast<unsigned short>(va_arg(m_args, unsigned));
            default:
                return va_arg(m_args, unsigned);
        }
    }

    // Digits of `value` in the conversion's base, at least `precision` of them.
    static std::string digits(std::uint64_t value, const Spec& spec) {
        // Digits are put in front one at a time, lowest first. Zero yields no digits in the loop;
        // the default precision of 1 turns it into "0", while an explicit precision of 0 leaves it
        // empty. A value of 7 with precision 3 gives "007".
        const char* alphabet = spec.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        unsigned base = spec.conv == 'x' || spec.conv == 'X' ? 16 : spec.conv == 'o' ? 8 : 10;
        std::string text;
        while (value != 0) {
            text.insert(text.begin(), alphabet[value % base]);
            value /= base;
        }
        int precision = spec.precision < 0 ? 1 : spec.precision;
        if (static_cast<int>(text.size()) < precision) {
            text.insert(0, precision - text.size(), '0');
        }
        return text;
    }

    void emitSigned(const Spec& spec) {
        std::int64_t value = readSigned(spec.length);
        // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude
        // does not fit the signed type.
        std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
        std::string prefix = value < 0 ? "-" : spec.plus ? "+" : spec.space ? " " : "";
        // An explicit precision turns off zero padding for integers, so "%06.3d" of 7 gives three
        // blanks and "007".
        pad(prefix, digits(magnitude, spec), spec, spec.precision < 0);
    }

    void emitUnsigned(const Spec& spec, std::uint64_t value) {
        std::string prefix;
        // Zero gets no base prefix, even with the '#' flag.
        if (spec.alt && value != 0) {
            prefix = spec.conv == 'x' ? "0x" : spec.conv == 'X' ? "0X" : spec.conv == 'o' ? "0" : "";
        }
        pad(prefix, digits(value, spec), spec, spec.precision < 0);
    }

    void emitFloat(const Spec& spec) {
        double value = va_arg(m_args, double);
        // Width, '-' and '0' are left out of the rebuilt directive, because widening the exponent
        // can change the length; pad() applies them afterwards.
        std::string directive = "%";
        if (spec.plus) directive += '+';
        if (spec.space) directive += ' ';
        if (spec.alt) directive += '#';
        if (spec.precision >= 0) directive += "." + std::to_string(spec.precision);
        directive += spec.conv;
        char buffer[512];
        // Switches the locale of the calling thread only, and the previous one is put back right
        // after the call. This keeps the decimal point a '.' under any process locale.
        locale_t previous = uselocale(cLocale());
        std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
        uselocale(previous);
        std::string text = widenExponent(buffer);
        std::string prefix;
        // Splits off the sign so that zeros go after it: "%08.2f" of -1.5 gives "-0001.50".
        if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) {
            prefix = text.substr(0, 1);
            text.erase(0, 1);
        }
        // Infinity or NaN minus itself is NaN, which does not equal 0, so these are padded with
        // blanks instead of zeros.
        bool finite = value - value == 0;
        pad(prefix, text, spec, finite);
    }

    // "1.5e-03" becomes "1.5e-003": the original runtime always printed three exponent digits.
    static std::string widenExponent(std::string text) {
        // Texts with an x or p are hexadecimal floats, where e is a digit and not an exponent
        // mark, so they stay as they are.
        auto e = text.find_first_of("eE");
        if (e == std::string::npos || text.find_first_of("xXpP") != std::string::npos ||
            e + 1 >= text.size() || (text[e + 1] != '+' && text[e + 1] != '-')) {
            return text;
        }
        // In "1.5e-03" the exponent digits start at index 5 and number 2, so one zero is inserted.
        // An exponent that already has three digits is unchanged.
        std::size_t digitsStart = e + 2;
        std::size_t count = text.size() - digitsStart;
        if (count < 3) {
            text.insert(digitsStart, 3 - count, '0');
        }
        return text;
    }

    void emitChar(const Spec& spec) {
        bool narrowArg = isNarrow(spec);
        int value = va_arg(m_args, int);
        // Going through unsigned char keeps bytes above 0x7F from being sign-extended in wide
        // output.
        Char c = narrowArg ? static_cast<Char>(static_cast<unsigned char>(value))
                           : toOutput(static_cast<wchar_t>(value));
        padText(std::basic_string<Char>(1, c), spec);
    }

    void emitString(const Spec& spec) {
        std::basic_string<Char> text;
        if (isNarrow(spec)) {
            const char* s = va_arg(m_args, const char*);
            if (s == nullptr) s = "(null)";
            // The precision is checked after s[i] is read, so the character just past the limit is
            // still looked at. Narrow bytes are widened one for one, with no code page conversion.
            for (std::size_t i = 0; s[i] && (spec.precision < 0 || i < std::size_t(spec.precision)); ++i) {
                text += static_cast<Char>(static_cast<unsigned char>(s[i]));
            }
        } else {
            const wchar_t* s = va_arg(m_args, const wchar_t*);
            if (s == nullptr) s = L"(null)";
            for (std::size_t i = 0; s[i] && (spec.precision < 0 || i < std::size_t(spec.precision)); ++i) {
                text += toOutput(s[i]);
            }
        }
        padText(text, spec);
    }

    // Whether a %c/%s argument is narrow, following the original's rules for wide and narrow formats.
    static bool isNarrow(const Spec& spec) {
        // An explicit length wins over the letter's case: "%hS" is narrow and "%ls" wide in both
        // kinds of format.
        if (spec.length == Length::h) return true;
        if (spec.length == Length::l || spec.length == Length::wide) return false;
        bool upper = spec.conv == 'S' || spec.conv == 'C';
        return wide ? upper : !upper;
    }

    static Char toOutput(wchar_t c) {
        if constexpr (wide) {
            return c;
        } else {
            // Narrow output keeps character codes below 256 as single bytes and shows the rest as
            // '?'.
            return static_cast<std::uint32_t>(c) < 256 ? static_cast<char>(c) : '?';
        }
    }

    // Zeros go between prefix and body, blanks outside both: "%06d" of -42 has prefix "-" and body
    // "42", giving "-00042". Left alignment is tested first and so overrides the '0' flag. Text
    // longer than the width is never cut.
    void pad(const std::string& prefix, const std::string& body, const Spec& spec, bool zeroAllowed) {
        std::size_t length = prefix.size() + body.size();
        std::size_t width = static_cast<std::size_t>(spec.width);
        std::string text;
        if (length >= width) {
            text = prefix + body;
        } else if (spec.left) {
            text = prefix + body + std::string(width - length, ' ');
        } else if (spec.zero && zeroAllowed) {
            text = prefix + std::string(width - length, '0') + body;
        } else {
            text = std::string(width - length, ' ') + prefix + body;
        }
        for (char c : text) {
            m_out += static_cast<Char>(c);
        }
    }

    void padText(const std::basic_string<Char>& text, const Spec& spec) {
        std::size_t width = static_cast<std::size_t>(spec.width);
        std::size_t fill = text.size() < width ? width - text.size() : 0;
        // Unlike pad(), the '0' flag applies to text as well: "%05s" of "ab" gives "000ab".
        Char padChar = spec.zero && !spec.left ? Char('0') : Char(' ');
        if (!spec.left) m_out.append(fill, padChar);
        m_out += text;
        if (spec.left) m_out.append(fill, Char(' '));
    }

    const Char* m_format;
    va_list m_args;
    std::basic_string<Char> m_out;
};

// Returns the length and terminates the buffer only when the text is shorter than count. With a
// count of 3, "ab" is terminated and returns 2, "abc" fills the buffer without a terminator and
// returns 3, and "abcd" leaves "abc" and returns -1.
template <class Char>
int boundedFormat(Char* buffer, std::size_t count, const Char* format, va_list args) {
    std::basic_string<Char> text = Formatter<Char>(format, args).run();
    if (text.size() < count) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        return static_cast<int>(text.size());
    }
    if (text.size() == count) {
        std::copy(text.begin(), text.end(), buffer);
        return static_cast<int>(text.size());
    }
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    return -1;
}

}  // namespace

std::wstring vformatW(const wchar_t* format, va_list args) {
    return Formatter<wchar_t>(format, args).run();
}

std::string vformatA(const char* format, va_list args) { return Formatter<char>(format, args).run(); }

std::wstring formatW(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    // A variable argument list cannot be passed on directly, so it goes through the va_list form,
    // which copies it; this function still ends its own.
    std::wstring text = vformatW(format, args);
    va_end(args);
    return text;
}

std::string formatA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformatA(format, args);
    va_end(args);
    return text;
}

}  // namespace platform::kernel

int _vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args) {
    return platform::kernel::boundedFormat(buffer, count, format, args);
}

int _snwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    return result;
}

int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args) {
    return platform::kernel::boundedFormat(buffer, count, format, args);
}

int _snprintf(char* buffer, std::size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = _vsnprintf(buffer, count, format, args);
    va_end(args);
    return result;
}
