/*
 * Reads a script file into memory-write entries, refusing it whole if any part is bad. Both file
 * entry points read the bytes, widen them and hand the text to the same check, so they agree on
 * what is valid. One returns the entries and notes a failure's cause; the other returns the reason
 * as text.
 */
#include "tool/devices/MemoryScript.h"

#include <cwchar>
#include <cwctype>

#include "platform/desktop/AnsiText.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Format.h"
#include "tool/devices/FailureCause.h"
#include "tool/xml/XmlNode.h"

namespace {

constexpr const wchar_t* numberAttributes[] = {L"addr", L"data", L"format"};

// The whole text is a number as the scripts write them, within 32 bits.
bool isNumber(const std::wstring& text) {
    const bool hex = text.starts_with(L"0x");
    const std::wstring digits = hex ? text.substr(2) : text;
    // Eight hexadecimal digits always fit 32 bits. Ten decimal digits may not, so the last line
    // compares the value: 4294967295 passes, 4294967296 fails.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return false;
    for (wchar_t c : digits) {
        if (hex ? !std::iswxdigit(static_cast<wint_t>(c)) : !std::iswdigit(static_cast<wint_t>(c))) return false;
    }
    return hex || std::wcstoull(digits.c_str(), nullptr, 10) <= 0xFFFFFFFFull;
}

std::wstring textOf(const std::vector<BYTE>& bytes) {
    return platform::desktop::ansiToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// Does no validation: `wcstoul` stops at the first character that is no digit, so text must pass
// `isNumber` first.
DWORD MemoryScript::Number(const std::wstring* text) {
    if (!text) {
        return 0;
    }
    if (text->starts_with(L"0x")) {
        return static_cast<DWORD>(std::wcstoul(text->c_str() + 2, nullptr, 16));
    }
    return static_cast<DWORD>(std::wcstoul(text->c_str(), nullptr, 10));
}

MemoryScript::Checked MemoryScript::Check(const std::wstring& text) {
    Checked checked;
    if (text.empty()) {
        checked.problem = L"The file is empty.";
        return checked;
    }
    _tagXMLNode root;
    XmlParseInfo info;
    // Elements still open at the end mean a file cut short, which is refused even if the parser
    // reports no error.
    if (!root.Load(text.c_str(), &info) || info.errorOccurred || !info.openAtEnd.empty()) {
        const std::wstring why = info.Problem().empty() ? std::wstring(L"no element") : info.Problem();
        checked.problem = L"It is no memory script: it does not parse: " + why;
        return checked;
    }
    for (const _tagXMLNode* command : root.ChildrenNamed(L"CMD")) {
        for (const wchar_t* name : numberAttributes) {
            const std::wstring* value = command->AttributeValue(name);
            // An absent attribute is accepted here and becomes 0 below.
            if (value && !isNumber(*value)) {
                checked.problem = platform::kernel::formatW(
                    L"It is no memory script: a <CMD/> gives \"%ls\" as its %ls, which is no number.", value->c_str(),
                    name);
                // Drops the entries of earlier commands, so that a refused script never hands back
                // a part.
                checked.entries.clear();
                return checked;
            }
        }
        // Only the low byte of the format is kept: 0x120 becomes 0x20.
        checked.entries.push_back({Number(command->AttributeValue(L"format")) & 0xFF,
                                   Number(command->AttributeValue(L"addr")),
                                   Number(command->AttributeValue(L"data"))});
    }
    return checked;
}

// When the read itself fails the returned text is empty too, so callers must look at `error` to
// tell that from a usable script.
std::wstring MemoryScript::ProblemOfFile(const std::wstring& path, DWORD& error) {
    std::vector<BYTE> bytes;
    error = platform::files::readWholeFile(path, bytes);
    if (error != ERROR_SUCCESS) return {};
    std::wstring problem = Check(textOf(bytes)).problem;
    if (!problem.empty()) error = ERROR_INVALID_DATA;
    return problem;
}

// An empty list is a success, for a script with no commands; only `nullopt` means failure.
std::optional<std::vector<BootImage::Entry>> MemoryScript::Read(const std::wstring& path) {
    std::vector<BYTE> bytes;
    if (const DWORD error = platform::files::readWholeFile(path, bytes); error != ERROR_SUCCESS) {
        FailureCause::Note(error);
        return std::nullopt;
    }
    Checked checked = Check(textOf(bytes));
    if (!checked.problem.empty()) {
        FailureCause::Note(ERROR_INVALID_DATA);
        return std::nullopt;
    }
    return std::move(checked.entries);
}
