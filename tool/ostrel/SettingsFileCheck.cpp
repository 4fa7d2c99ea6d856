#include "tool/ostrel/SettingsFileCheck.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/desktop/ProfileText.h"
#include "platform/files/FileSystem.h"

namespace {

namespace fs = std::filesystem;

// Settings are lines of text: tabs, line ends and printable characters, in the encoding the
// profile calls read them in (UTF-16 after its byte-order mark).
bool isText(const std::string& bytes) {
    const std::wstring text = platform::desktop::decodeProfileText(bytes).text;
    return std::none_of(text.begin(), text.end(), [](wchar_t c) {
        return (c < 0x20 && c != L'\t' && c != L'\r' && c != L'\n') || c == 0x7F;
    });
}

// A file that is neither a regular file nor a folder, in the words a refusal names it with;
// empty for the others (a missing file among them).
std::string otherKind(fs::file_type type) {
    switch (type) {
        case fs::file_type::fifo:
            return "a named pipe";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::character:
        case fs::file_type::block:
            return "a device";
        default:
            return {};
    }
}

// "FILE.damaged", or "FILE.damaged.2" and up when an earlier one is there: none is replaced.
fs::path asideName(const fs::path& file) {
    const fs::path first = file.string() + ".damaged";
    std::error_code ignored;
    fs::path name = first;
    for (int n = 2; fs::exists(name, ignored); ++n) name = first.string() + "." + std::to_string(n);
    return name;
}

}  // namespace

bool settingsFileUsable(const fs::path& file, std::string& error) {
    const auto refuse = [&](const std::string& why) {
        error = "ostrel: cannot use the settings file " + file.string() + ": " + why + "\n";
        return false;
    };
    std::error_code ignored;
    // What the file is, its links followed: a missing file is made at the first write.
    const fs::file_type type = fs::status(file, ignored).type();
    if (type == fs::file_type::directory) return refuse(std::make_error_code(std::errc::is_a_directory).message());
    const std::string kind = otherKind(type);
    if (kind.empty()) return true;
    if (!fs::is_symlink(fs::symlink_status(file, ignored))) return refuse("it is " + kind + ", not a regular file");
    const auto target = platform::files::followLinks(file);
    return refuse("it links to " + target.value_or(file).string() + ", " + kind + ", not a regular file");
}

std::string setDamagedSettingsAside(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    if (isText(std::string(std::istreambuf_iterator<char>(in), {}))) return {};
    in.close();
    const std::string said = "ostrel: the settings file " + file.string() +
                             " is not a settings file (it holds bytes no text holds): ";
    const fs::path aside = asideName(file);
    std::error_code problem;
    fs::rename(file, aside, problem);
    if (problem)
        return said + "it could not be kept aside (" + problem.message() +
               ") and the tool starts with the settings it can read from it\n";
    return said + "it was kept as " + aside.string() + " and the tool starts with fresh settings\n";
}

std::string gaveWayMessage(const fs::path& file) {
    return "ostrel: another copy of the tool uses the settings file " + file.string() +
           ": it was asked to come to the front\n";
}
