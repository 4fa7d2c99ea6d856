/*
 * Maps application settings onto the private-profile functions, with one INI file behind the
 * object. Reads go straight to the profile by file name and fall back to the caller's default.
 * Integer writes pass through the string write, which converts the value to its stored form,
 * creates the folder and keeps the error text of a failed write for a later query.
 */
#include "platform/desktop/FileAppSettings.h"

#include <cstdlib>

#include "platform/desktop/PrivateProfile.h"
#include "platform/kernel/Utf8.h"

namespace platform::desktop {

namespace fs = std::filesystem;
using platform::kernel::fromUtf8Bytes;
using platform::kernel::toUtf8;

FileAppSettings::FileAppSettings(fs::path file)
    : m_file(std::move(file)), m_fileName(fromUtf8Bytes(m_file.string())) {}

fs::path FileAppSettings::userSettingsFile(const std::wstring& company,
                                           const std::wstring& application) {
    fs::path folder;
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME; with neither usable the
    // temporary folder serves. "/cfg" with company "Acme" and application "Tool" gives
    // "/cfg/Acme/Tool.ini".
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = fs::path(home) / ".config";
    } else {
        folder = fs::temp_directory_path();
    }
    return folder / toUtf8(company) / (toUtf8(application) + ".ini");
}

UINT FileAppSettings::getInt(const std::wstring& section, const std::wstring& entry,
                             int defaultValue) {
    return GetPrivateProfileIntW(section.c_str(), entry.c_str(), defaultValue, m_fileName.c_str());
}

std::wstring FileAppSettings::getString(const std::wstring& section, const std::wstring& entry,
                                        const std::wstring& defaultValue) {
    // The default stands in for a missing entry; an entry that is present but empty comes back
    // empty.
    return readProfileValue(m_fileName, section, entry).value_or(defaultValue);
}

bool FileAppSettings::writeInt(const std::wstring& section, const std::wstring& entry,
                               int value) {
    return writeString(section, entry, std::to_wstring(value));
}

bool FileAppSettings::writeString(const std::wstring& section, const std::wstring& entry,
                                  const std::wstring& value) {
    const auto stored = profileStoredValue(value);
    // A value without a stored form is refused before the folder or file is touched.
    if (!stored) return false;
    // An error in making the folder is not reported by itself; the result rests on the write that
    // follows.
    std::error_code ignored;
    fs::create_directories(m_file.parent_path(), ignored);
    if (WritePrivateProfileStringW(section.c_str(), entry.c_str(), stored->c_str(), m_fileName.c_str())) {
        return true;
    }
    std::lock_guard lock(m_errorLock);
    // Kept until another write fails here; a successful write does not clear it.
    m_lastWriteError = lastProfileWriteError();
    return false;
}

std::vector<IniDocument::Repeated> FileAppSettings::repeatedNames() { return readProfileRepeats(m_fileName); }

std::wstring FileAppSettings::lastWriteError() const {
    std::lock_guard lock(m_errorLock);
    return m_lastWriteError;
}

}  // namespace platform::desktop
