#pragma once
// Settings held in memory: the store of tests, and of a program that has not chosen its file.

#include <map>
#include <mutex>
#include <utility>

#include "platform/desktop/AppSettings.h"

namespace platform::desktop {

class MemoryAppSettings final : public AppSettings {
public:
    UINT getInt(const std::wstring& section, const std::wstring& entry, int defaultValue) override;
    std::wstring getString(const std::wstring& section, const std::wstring& entry,
                           const std::wstring& defaultValue) override;
    bool writeInt(const std::wstring& section, const std::wstring& entry, int value) override;
    bool writeString(const std::wstring& section, const std::wstring& entry,
                     const std::wstring& value) override;

private:
    using Key = std::pair<std::wstring, std::wstring>;
    static Key keyOf(const std::wstring& section, const std::wstring& entry);

    std::mutex m_mutex;
    std::map<Key, std::wstring> m_values;
};

}  // namespace platform::desktop
