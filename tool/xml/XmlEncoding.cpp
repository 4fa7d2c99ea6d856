#include "tool/xml/XmlEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/kernel/CodePages.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Utf8.h"

namespace {

enum class Encoding { utf8, utf16Little, utf16Big, windows1252 };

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

std::wstring fromWindows1252(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length = static_cast<int>(bytes.size());
    std::wstring text(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), static_cast<int>(text.size()));
    return text;
}

// Pairs of surrogates are joined; a unit left over, or a lone surrogate, is no character.
std::wstring fromUtf16(std::string_view bytes, bool bigEndian) {
    std::wstring text;
    const auto unitAt = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const std::uint32_t unit = unitAt(at);
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < bytes.size()) {
            const std::uint32_t next = unitAt(at + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                at += 2;
                continue;
            }
        }
        text += unit >= 0xD800 && unit <= 0xDFFF ? L'\uFFFD' : static_cast<wchar_t>(unit);
    }
    if (bytes.size() % 2 != 0) text += L'\uFFFD';
    return text;
}

std::wstring decode(std::string_view bytes, Encoding encoding) {
    switch (encoding) {
    case Encoding::utf16Little:
    case Encoding::utf16Big:
        return fromUtf16(bytes, encoding == Encoding::utf16Big);
    case Encoding::windows1252:
        return fromWindows1252(bytes);
    default:
        return platform::kernel::fromUtf8Bytes(bytes);
    }
}

}  // namespace

std::optional<std::wstring> decodeXmlBytes(std::string_view bytes, std::wstring& problem) {
    // A mark says what the file is, whatever a declaration after it claims.
    const struct {
        std::string_view mark;
        Encoding encoding;
    } marks[] = {{"\xEF\xBB\xBF", Encoding::utf8},
                 {"\xFF\xFE", Encoding::utf16Little},
                 {"\xFE\xFF", Encoding::utf16Big}};
    for (const auto& [mark, encoding] : marks) {
        if (startsWith(bytes, mark)) return decode(bytes.substr(mark.size()), encoding);
    }
    const std::string declared = declaredEncoding(bytes);
    if (const auto encoding = encodingNamed(declared)) return decode(bytes, *encoding);
    if (lower(declared) == "utf-16") {
        problem = L"it is declared \"UTF-16\" but does not begin with the byte-order mark that gives its byte order";
        return std::nullopt;
    }
    problem = platform::kernel::formatW(
        L"it is written in the encoding \"%s\", which the tool does not read (UTF-8, UTF-16, Windows-1252, "
        L"ISO-8859-1 or US-ASCII)",
        platform::kernel::fromUtf8Bytes(declared).c_str());
    return std::nullopt;
}
