// Reads settings made of the input's bytes as the tool reads its settings file, without starting
// the tool or touching a disk (SettingsFileFuzz.cpp starts it, a few inputs a second): the bytes
// decoded as the profile calls decode a file, every value the tool reads looked up as text and as
// a number, one of them written in the form the tool's settings write it, the document encoded as
// a write stores it and decoded again. A value written reads back as written, and the write
// changes no other value the tool reads.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/IniDocument.h"
#include "platform/desktop/PrivateProfile.h"
#include "platform/kernel/Utf8.h"
#include "tool/app/fuzz/SettingsRead.h"

namespace {

using platform::desktop::IniDocument;

struct Read {
    std::optional<std::wstring> text;
    UINT number;
    bool operator==(const Read&) const = default;
};

struct Key {
    std::wstring section;
    std::wstring entry;
};

const std::vector<Key>& keysRead() {
    static const std::vector<Key> keys = [] {
        std::vector<Key> all;
        for (const auto& setting : settingsfuzz::settingsRead()) {
            all.push_back({platform::kernel::fromUtf8(setting.section), platform::kernel::fromUtf8(setting.entry)});
        }
        return all;
    }();
    return keys;
}

std::vector<Read> readAll(const IniDocument& document) {
    std::vector<Read> values;
    for (const auto& key : keysRead()) {
        auto text = document.value(key.section, key.entry);
        values.push_back({text, text ? platform::desktop::profileNumber(*text) : 0u});
    }
    return values;
}

// The value to write: the printable ASCII of the input's last line, blanks and quotes kept.
std::wstring valueFrom(std::string_view bytes) {
    const std::size_t lineEnd = bytes.rfind('\n');
    std::wstring value;
    for (char c : bytes.substr(lineEnd == std::string_view::npos ? 0 : lineEnd + 1)) {
        if (c >= 0x20 && c < 0x7F) {
            value += static_cast<wchar_t>(c);
        }
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniDocument document = platform::desktop::profileDocument(bytes);
    const auto encoding = platform::desktop::decodeProfileText(bytes).encoding;
    std::vector<Read> before = readAll(document);

    const std::size_t chosen = size == 0 ? 0 : data[0] % keysRead().size();
    const std::wstring value = valueFrom(bytes);
    document.setValue(keysRead()[chosen].section, keysRead()[chosen].entry,
                      *platform::desktop::profileStoredValue(value));
    const IniDocument stored =
        platform::desktop::profileDocument(platform::desktop::profileBytes(document, encoding));
    const std::vector<Read> after = readAll(stored);
    if (after[chosen].text != value) {
        std::abort();
    }
    before[chosen] = after[chosen];
    if (after != before) {
        std::abort();
    }
    return 0;
}
