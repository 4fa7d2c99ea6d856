/*
 * Holds one settings store for the process behind a mutex, starting with one in memory. Installing
 * swaps the pointer and hands the old store to the caller, which is how a scope can put it back.
 */
#include "platform/desktop/AppSettings.h"

#include <mutex>

#include "platform/desktop/FileAppSettings.h"
#include "platform/desktop/MemoryAppSettings.h"

namespace platform::desktop {

namespace {

struct Installed {
    std::mutex mutex;
    std::unique_ptr<AppSettings> settings = std::make_unique<MemoryAppSettings>();
};

Installed& installed() {
    static Installed instance;
    return instance;
}

}  // namespace

// The lock covers fetching the reference, not its use: it holds as long as the store stays alive.
AppSettings& appSettings() {
    std::lock_guard lock(installed().mutex);
    return *installed().settings;
}

std::unique_ptr<AppSettings> installAppSettings(std::unique_ptr<AppSettings> settings) {
    std::lock_guard lock(installed().mutex);
    std::swap(installed().settings, settings);
    return settings;
}

void useUserSettingsFile(const std::wstring& company, const std::wstring& application) {
    installAppSettings(
        std::make_unique<FileAppSettings>(FileAppSettings::userSettingsFile(company, application)));
}

AppSettingsScope::AppSettingsScope(std::unique_ptr<AppSettings> settings)
    : m_previous(installAppSettings(std::move(settings))) {}

// Scopes must end in the reverse order of their start, or an older store comes back.
AppSettingsScope::~AppSettingsScope() { installAppSettings(std::move(m_previous)); }

}  // namespace platform::desktop
