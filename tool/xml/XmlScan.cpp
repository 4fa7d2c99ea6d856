/*
 * Scans terminated text by pointer and classifies characters for the reader. The searches that
 * honour an escape step over it and the character it hides, but by one when the null follows,
 * which keeps them inside the text. They leave escapes in place, and rangeText drops them once a
 * range has been cut out. The range checks take an explicit end and return null when they find
 * nothing to refuse.
 */
#include "tool/xml/XmlScan.h"

#include <cwchar>
#include <cwctype>
#include <initializer_list>

namespace xmlscan {

namespace {

wchar_t lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

struct Range {
    char32_t first;
    char32_t last;
};

bool inAny(wchar_t c, std::initializer_list<Range> ranges) {
    const auto code = static_cast<char32_t>(c);
    for (const Range& range : ranges) {
        if (code >= range.first && code <= range.last) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isSpace(wchar_t c) { return c != L'\0' && std::iswspace(static_cast<wint_t>(c)); }

const wchar_t* skipSpace(const wchar_t* p) {
    while (isSpace(*p)) {
        ++p;
    }
    return p;
}

const wchar_t* findFirstOf(const wchar_t* p, const wchar_t* set) {
    for (; *p; ++p) {
        // wcschr also finds the null that ends the set, so the end of the text must be tested
        // before this call.
        if (std::wcschr(set, *p)) {
            return p;
        }
    }
    return nullptr;
}

const wchar_t* findChar(const wchar_t* p, wchar_t wanted, wchar_t escape) {
    while (*p && *p != wanted) {
        // In a\"b" the search for a quote passes the escaped one and stops at the last.
        if (escape && *p == escape && p[1]) {
            ++p;
        }
        ++p;
    }
    return p;
}

const wchar_t* findFirstOfEscaped(const wchar_t* p, const wchar_t* set, wchar_t escape) {
    while (*p) {
        if (escape && *p == escape) {
            p += p[1] ? 2 : 1;
            continue;
        }
        if (std::wcschr(set, *p)) {
            return p;
        }
        ++p;
    }
    return p;
}

const wchar_t* findTerminator(const wchar_t* p, const wchar_t* terminator, wchar_t escape,
                              const wchar_t*& after) {
    while (*p) {
        if (escape && *p == escape) {
            p += p[1] ? 2 : 1;
            continue;
        }
        const wchar_t* t = p;
        const wchar_t* want = terminator;
        while (*want) {
            // Escapes between the matched characters are passed over, so --\> matches the
            // terminator -->, with the position after it four characters on. An escaped first
            // character cannot start a match, as the outer loop has already skipped it.
            while (escape && *t == escape) {
                ++t;
            }
            if (!*t || lower(*t) != lower(*want)) {
                break;
            }
            ++t;
            ++want;
        }
        if (!*want) {
            after = t;
            return p;
        }
        ++p;
    }
    after = p;
    return nullptr;
}

bool startsWithIgnoringCase(const wchar_t* p, const wchar_t* prefix) {
    for (; *prefix; ++p, ++prefix) {
        if (!*p || lower(*p) != lower(*prefix)) {
            return false;
        }
    }
    return true;
}

std::wstring rangeText(const wchar_t* start, const wchar_t* end, bool trim, wchar_t escape) {
    if (trim) {
        while (start < end && isSpace(*start)) ++start;
        while (end > start && isSpace(end[-1])) --end;
    }
    if (!escape) {
        return std::wstring(start, end);
    }
    std::wstring text;
    text.reserve(static_cast<std::size_t>(end - start));
    for (const wchar_t* p = start; p < end; ++p) {
        if (*p == escape) {
            if (p + 1 < end) {
                // The character after an escape is copied without being tested, so a doubled
                // backslash yields one. An escape that ends the range is dropped.
                text += *++p;
            }
            continue;
        }
        text += *p;
    }
    return text;
}

bool isXmlChar(wchar_t c) {
    // The last range can match only where wchar_t is wider than 16 bits.
    return inAny(c, {{0x9, 0xA}, {0xD, 0xD}, {0x20, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}});
}

bool isNameStartChar(wchar_t c) {
    return inAny(c, {{':', ':'},
                     {'A', 'Z'},
                     {'_', '_'},
                     {'a', 'z'},
                     {0xC0, 0xD6},
                     {0xD8, 0xF6},
                     {0xF8, 0x2FF},
                     {0x370, 0x37D},
                     {0x37F, 0x1FFF},
                     {0x200C, 0x200D},
                     {0x2070, 0x218F},
                     {0x2C00, 0x2FEF},
                     {0x3001, 0xD7FF},
                     {0xF900, 0xFDCF},
                     {0xFDF0, 0xFFFD},
                     {0x10000, 0xEFFFF}});
}

bool isNameChar(wchar_t c) {
    // The hyphen and the full stop are neighbours (0x2D and 0x2E), so their range takes in just
    // those two.
    return isNameStartChar(c) ||
           inAny(c, {{'-', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}});
}

bool isKeptByte(wchar_t c) { return inAny(c, {{0xDC80, 0xDCFF}}); }

const wchar_t* findRefused(const wchar_t* start, const wchar_t* end, const wchar_t* refused) {
    for (const wchar_t* p = start; p < end; ++p) {
        // Kept bytes lie among the surrogates, which isXmlChar rejects, so they need their own
        // test.
        if ((!isXmlChar(*p) && !isKeptByte(*p)) || std::wcschr(refused, *p)) {
            return p;
        }
    }
    return nullptr;
}

const wchar_t* findNotName(const wchar_t* start, const wchar_t* end) {
    // An empty range returns its start rather than null, so a missing name counts as a failure.
    // For "a b" the result is the position of the space.
    if (start >= end || !isNameStartChar(*start)) {
        return start;
    }
    for (const wchar_t* p = start + 1; p < end; ++p) {
        if (!isNameChar(*p)) {
            return p;
        }
    }
    return nullptr;
}

}  // namespace xmlscan
