#include "tool/xml/XmlScan.h"

#include <cwchar>
#include <cwctype>

namespace xmlscan {

namespace {

wchar_t lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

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
        if (std::wcschr(set, *p)) {
            return p;
        }
    }
    return nullptr;
}

const wchar_t* findChar(const wchar_t* p, wchar_t wanted, wchar_t escape) {
    while (*p && *p != wanted) {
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
                text += *++p;
            }
            continue;
        }
        text += *p;
    }
    return text;
}

}  // namespace xmlscan
