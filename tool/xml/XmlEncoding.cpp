#include "tool/xml/XmlEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/kernel/CodePages.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Utf16.h"
#include "platform/kernel/Utf8.h"

namespace {

enum class Encoding { utf8, utf16Little, utf16Big, utf32Little, utf32Big, windows1252 };

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return result;
}

// The value of "encoding" in the declaration that opens the text; empty when there is none.
std::string declaredEncoding(std::string_view bytes) {
    if (!startsWith(bytes, "<?xml")) return {};
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const std::size_t name = declaration.find("encoding");
    if (name == std::string_view::npos) return {};
    std::size_t at = declaration.find_first_not_of(" \t\r\n", name + 8);
    if (at == std::string_view::npos || declaration[at] != '=') return {};
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\'')) return {};
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos) return {};
    return std::string(declaration.substr(at + 1, close - at - 1));
}

std::optional<Encoding> encodingNamed(const std::string& name) {
    const std::string key = lower(name);
    if (key.empty() || key == "utf-8" || key == "utf8") return Encoding::utf8;
    for (const char* known : {"windows-1252", "cp1252", "iso-8859-1", "iso_8859-1", "latin1", "l1", "us-ascii",
                              "ascii"}) {
        if (key == known) return Encoding::windows1252;
    }
    return std::nullopt;
}

// The encoding a file without a mark is in when its first character, which XML has from ASCII
// ("<" or a blank), is more than one byte wide: the zero bytes around it give width and order.
std::optional<Encoding> wideEncodingOf(std::string_view bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const bool zero[4] = {bytes[0] == '\0', bytes[1] == '\0', bytes[2] == '\0', bytes[3] == '\0'};
    if (zero[0] && zero[1] && zero[2] && !zero[3]) return Encoding::utf32Big;
    if (!zero[0] && zero[1] && zero[2] && zero[3]) return Encoding::utf32Little;
    if (zero[0] && !zero[1]) return Encoding::utf16Big;
    if (!zero[0] && zero[1]) return Encoding::utf16Little;
    return std::nullopt;
}

std::wstring fromWindows1252(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length = static_cast<int>(bytes.size());
    std::wstring text(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), static_cast<int>(text.size()));
    return text;
}

// A unit that is no code point, or a surrogate, is no character; bytes left over neither.
std::wstring fromUtf32(std::string_view bytes, bool bigEndian) {
    std::wstring text;
    for (std::size_t at = 0; at + 3 < bytes.size(); at += 4) {
        std::uint32_t unit = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : 3 - i)]);
            unit = (unit << 8) | byte;
        }
        const bool character = unit <= 0x10FFFF && (unit < 0xD800 || unit > 0xDFFF);
        text += character ? static_cast<wchar_t>(unit) : L'\uFFFD';
    }
    if (bytes.size() % 4 != 0) text += L'\uFFFD';
    return text;
}

std::wstring decode(std::string_view bytes, Encoding encoding) {
    switch (encoding) {
    case Encoding::utf16Little:
    case Encoding::utf16Big:
        return platform::kernel::fromUtf16Bytes(bytes, encoding == Encoding::utf16Big);
    case Encoding::utf32Little:
    case Encoding::utf32Big:
        return fromUtf32(bytes, encoding == Encoding::utf32Big);
    case Encoding::windows1252:
        return fromWindows1252(bytes);
    default:
        return platform::kernel::fromUtf8Bytes(bytes);
    }
}

// A file that says it is UTF-8 and holds a byte that is none would show its texts cut or garbled:
// it is refused with the line of that byte. (Read as UTF-8, such a byte is kept as U+DC00 + byte.)
std::optional<std::wstring> strictUtf8(std::string_view bytes, const std::wstring& said, std::wstring& problem) {
    std::wstring text = platform::kernel::fromUtf8Bytes(bytes);
    const auto kept = std::find_if(text.begin(), text.end(), [](wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; });
    if (kept == text.end()) return text;
    const auto line = 1 + std::count(text.begin(), kept, L'\n');
    problem = platform::kernel::formatW(L"line %d: the byte 0x%02X, which is no UTF-8, in a file %s",
                                        static_cast<int>(line), static_cast<unsigned>(*kept - 0xDC00), said.c_str());
    return std::nullopt;
}

}  // namespace

std::optional<std::wstring> decodeXmlBytes(std::string_view bytes, std::wstring& problem) {
    // A mark says what the file is, whatever a declaration after it claims; the UTF-32 marks
    // begin as the little-endian UTF-16 one does, so they are looked for first.
    const struct {
        std::string_view mark;
        Encoding encoding;
    } marks[] = {{std::string_view("\0\0\xFE\xFF", 4), Encoding::utf32Big},
                 {std::string_view("\xFF\xFE\0\0", 4), Encoding::utf32Little},
                 {"\xEF\xBB\xBF", Encoding::utf8},
                 {"\xFF\xFE", Encoding::utf16Little},
                 {"\xFE\xFF", Encoding::utf16Big}};
    for (const auto& [mark, encoding] : marks) {
        if (!startsWith(bytes, mark)) continue;
        if (encoding == Encoding::utf8)
            return strictUtf8(bytes.substr(mark.size()), L"whose byte-order mark says UTF-8", problem);
        return decode(bytes.substr(mark.size()), encoding);
    }
    if (const auto wide = wideEncodingOf(bytes)) return decode(bytes, *wide);
    const std::string declared = declaredEncoding(bytes);
    if (const auto encoding = encodingNamed(declared)) {
        if (encoding == Encoding::utf8 && !declared.empty())
            return strictUtf8(bytes, L"declared \"" + platform::kernel::fromUtf8Bytes(declared) + L"\"", problem);
        return decode(bytes, *encoding);
    }
    if (lower(declared) == "utf-16") {
        problem = L"it is declared \"UTF-16\" but does not begin with the byte-order mark that gives its byte order";
        return std::nullopt;
    }
    problem = platform::kernel::formatW(
        L"it is written in the encoding \"%s\", which the tool does not read (UTF-8, UTF-16, UTF-32, Windows-1252, "
        L"ISO-8859-1 or US-ASCII)",
        platform::kernel::fromUtf8Bytes(declared).c_str());
    return std::nullopt;
}
