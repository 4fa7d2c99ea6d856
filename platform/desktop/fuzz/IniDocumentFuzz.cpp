// Feeds arbitrary bytes to the profile-file reader as the private-profile calls would, and checks
// that reading, lookups and edits neither fail nor lose text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/desktop/AnsiText.h"
#include "platform/desktop/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::desktop::IniDocument;
    std::wstring text =
        platform::desktop::ansiToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    IniDocument document(text);
    std::wstring written = document.text();
    // Writing what was read and reading it again changes nothing further.
    if (IniDocument(written).text() != written) {
        std::abort();
    }
    for (const auto& section : document.sectionNames()) {
        for (const auto& key : document.keys(section)) {
            if (!document.value(section, key)) {
                std::abort();
            }
        }
        document.sectionLines(section);
    }
    IniDocument edited(text);
    edited.setValue(L"OPERATIONS", L"UTP_UPDATE", L"OsUpdate,30,1");
    if (edited.value(L"operations", L"utp_update") != L"OsUpdate,30,1") {
        std::abort();
    }
    edited.replaceSection(L"OsUpdate", {L"UCL_INSTALL_SECTION=Update"});
    if (edited.value(L"OsUpdate", L"UCL_INSTALL_SECTION") != L"Update") {
        std::abort();
    }
    edited.removeKey(L"OPERATIONS", L"UTP_UPDATE");
    for (std::size_t n = edited.sectionNames().size(); n > 0 && edited.hasSection(L"PROFILE"); --n) {
        edited.removeSection(L"PROFILE");
    }
    if (edited.hasSection(L"PROFILE")) {
        std::abort();
    }
    return 0;
}
