/*
 * Declares the file-backed form of AppSettings, which ties one object to one profile file. The
 * path is fixed at construction and kept twice, as a path for folder work and as wide text for the
 * profile calls. The text of the last failed write is the one piece of state that changes
 * afterwards, and it has its own lock.
 */
#pragma once
// Settings kept in one profile file, one file section per settings section.

#include <filesystem>
#include <mutex>

#include "platform/desktop/AppSettings.h"

namespace platform::desktop {

class FileAppSettings final : public AppSettings {
public:
    explicit FileAppSettings(std::filesystem::path file);

    // "<configuration folder>/<company>/<application>.ini"; the configuration folder is
    // $XDG_CONFIG_HOME, else ~/.config.
    static std::filesystem::path userSettingsFile(const std::wstring& company,
                                                  const std::wstring& application);

    UINT getInt(const std::wstring& section, const std::wstring& entry, int defaultValue) override;
    std::wstring getString(const std::wstring& section, const std::wstring& entry,
                           const std::wstring& defaultValue) override;
    bool writeInt(const std::wstring& section, const std::wstring& entry, int value) override;
    bool writeString(const std::wstring& section, const std::wstring& entry,
                     const std::wstring& value) override;
    std::wstring lastWriteError() const override;
    std::vector<IniDocument::Repeated> repeatedNames() override;

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    // Built from m_file, so it must stay declared after it: members are initialised in declaration
    // order.
    std::wstring m_fileName;
    // Mutable so that the const lastWriteError can lock it while copying the text.
    mutable std::mutex m_errorLock;
    std::wstring m_lastWriteError;
};

}  // namespace platform::desktop
