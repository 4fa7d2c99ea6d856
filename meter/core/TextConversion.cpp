/*
 * Converts text in two ways: narrow and widen leave the work to the system's code page calls,
 * while wideToUtf8 and utf8ToWide walk the text themselves and replace what they cannot convert
 * with "?". The two walkers hand each valid code point to the appender of the target encoding. The
 * appenders treat 0 as fatal, so the walkers add a NUL directly and must filter out bad values
 * before they append.
 */
#include "meter/core/TextConversion.h"

#include <algorithm>

#include "meter/core/FatalCheck.h"
#include "platform/kernel/Utf8.h"
#include "platform/kernel/CodePages.h"

namespace {

bool isContinuation(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace

std::string narrow(const std::wstring& source) {
    // The first call only measures. A source length of -1 makes the count include the terminator,
    // so "abc" gives 4 and an empty text gives 1; 0 can therefore only mean failure, and the
    // pop_back below always has a character to remove.
    int size = checkWin32Result(WideCharToMultiByte(CP_ACP, 0, source.c_str(), -1, 0, 0, 0, 0),
                                "WideCharToMultiByte(CP_ACP, 0, source.c_str(), -1, 0, 0, 0, 0)",
                                ".\\StringUtil", 16);
    std::string result(static_cast<std::size_t>(size), '\0');
    checkWin32Result(
        WideCharToMultiByte(CP_ACP, 0, source.c_str(), -1, &result[0],
                            static_cast<int>(result.size()), 0, 0),
        "WideCharToMultiByte(CP_ACP, 0, source.c_str(), -1, &result[0], result.size(), 0, 0)",
        ".\\StringUtil", 18);
    result.pop_back();  // the terminator
    return result;
}

std::wstring widen(const std::string& source) {
    // Measures and then converts as narrow does, here counting wide characters, again with the
    // terminator included.
    int size = checkWin32Result(MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, 0, 0),
                                "MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, 0, 0)",
                                ".\\StringUtil", 24);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    checkWin32Result(
        MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, &result[0],
                            static_cast<int>(result.size())),
        "MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, &result[0], result.size())",
        ".\\StringUtil", 26);
    result.pop_back();
    return result;
}

void appendUtf8(std::string& text, unsigned int c) {
    checkCondition(c > 0 && c < 0x110000, "c > 0 && c < 0x110000", ".\\StringUtil", 54);
    platform::kernel::appendUtf8CodePoint(text, c);
}

void appendUtf16(std::wstring& text, unsigned int c) {
    checkCondition(c > 0 && c < 0x110000, "c > 0 && c < 0x110000", ".\\StringUtil", 167);
    if (c < 0x10000) {
        text += static_cast<wchar_t>(c);
    } else {
        // Splits the 20 bits left after the subtraction into two halves of 10. U+1F600 leaves
        // 0xF600, whose upper half 0x3D gives 0xD83D and whose lower half 0x200 gives 0xDE00.
        c -= 0x10000;
        text += static_cast<wchar_t>(0xD800 + (c >> 10));
        text += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    }
}

std::string wideToUtf8(const std::wstring& source) {
    std::string result;
    result.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        auto u = static_cast<unsigned int>(source[i]);
        if (u == 0) {
            result += '\0';
        } else if (u < 0xD800 || (u >= 0xE000 && u <= 0x10FFFF)) {
            appendUtf8(result, u);
        } else if (u <= 0xDBFF && i + 1 < source.size() &&
                   static_cast<unsigned int>(source[i + 1]) >= 0xDC00 &&
                   static_cast<unsigned int>(source[i + 1]) <= 0xDFFF) {
            // Stepping i here consumes the low half; otherwise the next pass would meet it alone
            // and add a "?". The pair 0xD83D, 0xDE00 gives 0x3D * 1024 + 0x200 + 0x10000 =
            // 0x1F600.
            auto low = static_cast<unsigned int>(source[++i]);
            appendUtf8(result, (u - 0xD800) * 1024 + (low - 0xDC00) + 0x10000);
        } else {
            result += '?';
        }
    }
    return result;
}

std::wstring utf8ToWide(const std::string& source) {
    struct Form {
        unsigned char firstLead;
        unsigned char lastLead;
        int continuations;
        unsigned int leadMask;
        unsigned int minimum;
        unsigned int maximum;
    };
    // One row per sequence length. Leads 0xC0 and 0xC1 are left out because they could only spell
    // values below 0x80, and leads from 0xF5 up because they would pass 0x10FFFF.
    static constexpr Form forms[] = {
        {0xC2, 0xDF, 1, 0x1F, 0x80, 0x7FF},
        {0xE0, 0xEF, 2, 0x0F, 0x800, 0xFFFF},
        {0xF0, 0xF4, 3, 0x07, 0x10000, 0x10FFFF},
    };
    std::wstring result;
    result.reserve(source.size());
    std::size_t i = 0;
    while (i < source.size()) {
        auto lead = static_cast<unsigned char>(source[i]);
        if (lead < 0x80) {
            if (lead == 0) {
                result += L'\0';
            } else {
                appendUtf16(result, lead);
            }
            ++i;
            continue;
        }
        const Form* form = std::find_if(std::begin(forms), std::end(forms), [lead](const Form& f) {
            return lead >= f.firstLead && lead <= f.lastLead;
        });
        if (form == std::end(forms)) {
            result += L'?';  // an invalid lead byte is consumed alone
            ++i;
            continue;
        }
        unsigned int c = lead & form->leadMask;
        std::size_t next = i + 1;
        bool broken = false;
        for (int k = 0; k < form->continuations; ++k, ++next) {
            if (next >= source.size()) {
                result += L'?';  // cut off by the end of the text
                return result;
            }
            auto byte = static_cast<unsigned char>(source[next]);
            if (!isContinuation(byte)) {
                broken = true;  // consumed together with the bytes before it
                ++next;
                break;
            }
            // Each continuation byte adds six bits: 0xC2 0xB5 starts with 2 and becomes (2 << 6) |
            // 0x35 = 0xB5.
            c = (c << 6) | (byte & 0x3F);
        }
        // The minimum rejects a value spelled with more bytes than it needs: 0xE0 0x80 0xAF
        // decodes to 0x2F, below 0x800. The maximum matters for lead 0xF4, where 0xF4 0x90 0x80
        // 0x80 would give 0x110000, a value appendUtf16 treats as fatal.
        if (broken || c < form->minimum || c > form->maximum) {
            result += L'?';
        } else {
            appendUtf16(result, c);
        }
        i = next;
    }
    return result;
}

std::wstring replaceMicroSign(std::wstring text) {
    std::replace(text.begin(), text.end(), L'\u00B5', L'u');
    return text;
}
