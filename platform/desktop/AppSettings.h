#pragma once
// The application's own settings (the class library's per-user application profile): integers
// and texts by section and entry name. Where they are kept is the installed store's business: a
// settings file under the user's configuration folder for the program, memory for tests. Until
// a program chooses its file, settings live in memory.

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/IniDocument.h"

#include "platform/kernel/WinTypes.h"

namespace platform::desktop {

class AppSettings {
public:
    virtual ~AppSettings() = default;

    virtual UINT getInt(const std::wstring& section, const std::wstring& entry,
                        int defaultValue) = 0;
    virtual std::wstring getString(const std::wstring& section, const std::wstring& entry,
                                   const std::wstring& defaultValue) = 0;
    virtual bool writeInt(const std::wstring& section, const std::wstring& entry, int value) = 0;
    virtual bool writeString(const std::wstring& section, const std::wstring& entry,
                             const std::wstring& value) = 0;
    // What the last write that failed could not do, to which file, and why, in the system's
    // words; empty while none has failed.
    virtual std::wstring lastWriteError() const { return {}; }
    // The sections and entries the store holds more than once, of which only the first is read:
    // a hand edit's leftovers (a store that cannot hold them has none).
    virtual std::vector<IniDocument::Repeated> repeatedNames() { return {}; }
};

// The installed store.
AppSettings& appSettings();
// Installs a store and returns the one it replaces.
std::unique_ptr<AppSettings> installAppSettings(std::unique_ptr<AppSettings> settings);

// Keeps the settings of `company`'s `application` in the user's configuration folder, as the
// class library keeps them under the registry key of the company and the application's name.
void useUserSettingsFile(const std::wstring& company, const std::wstring& application);

// Installs a store for the life of the scope.
class AppSettingsScope {
public:
    explicit AppSettingsScope(std::unique_ptr<AppSettings> settings);
    ~AppSettingsScope();
    AppSettingsScope(const AppSettingsScope&) = delete;
    AppSettingsScope& operator=(const AppSettingsScope&) = delete;

    AppSettings& settings() { return appSettings(); }

private:
    std::unique_ptr<AppSettings> m_previous;
};

}  // namespace platform::desktop
