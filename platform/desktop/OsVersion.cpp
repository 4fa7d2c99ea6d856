/*
 * Answers the version call from a record held in the process, not from the system it runs on. An
 * OsVersionScope places a record and a support level in shared state under a mutex; GetVersionExW
 * copies them out, or takes the default record with full support when none is imposed. The end of
 * a scope returns to that default.
 */
#include "platform/desktop/OsVersion.h"

#include <cstring>
#include <cwchar>
#include <mutex>
#include <optional>

#include "platform/kernel/LastError.h"

namespace platform::desktop {

namespace {

struct Answer {
    OSVERSIONINFOEXW record;
    OsVersionScope::Support support;
};

struct State {
    std::mutex mutex;
    std::optional<Answer> imposed;
};

State& state() {
    static State instance;
    return instance;
}

}  // namespace

OSVERSIONINFOEXW defaultOsVersion() {
    OSVERSIONINFOEXW record{};
    record.dwOSVersionInfoSize = sizeof record;
    record.dwMajorVersion = 6;
    record.dwMinorVersion = 1;
    record.dwBuildNumber = 7601;
    record.dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::wcscpy(record.szCSDVersion, L"Service Pack 1");
    record.wServicePackMajor = 1;
    record.wSuiteMask = VER_SUITE_SINGLEUSERTS;
    record.wProductType = VER_NT_WORKSTATION;
    return record;
}

OsVersionScope::OsVersionScope(const OSVERSIONINFOEXW& record, Support support) {
    std::lock_guard lock(state().mutex);
    state().imposed = Answer{record, support};
}

OsVersionScope::~OsVersionScope() {
    std::lock_guard lock(state().mutex);
    state().imposed.reset();
}

}  // namespace platform::desktop

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    using platform::desktop::OsVersionScope;
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    OSVERSIONINFOEXW record = platform::desktop::defaultOsVersion();
    OsVersionScope::Support support = OsVersionScope::Support::extended;
    {
        auto& s = platform::desktop::state();
        std::lock_guard lock(s.mutex);
        if (s.imposed) {
            record = s.imposed->record;
            support = s.imposed->support;
        }
    }
    DWORD size = info->dwOSVersionInfoSize;
    bool extended = size == sizeof(OSVERSIONINFOEXW);
    // The size the caller set in the record chooses the form, so it must be filled in before the
    // call. Under basicOnly the extended size fails while the basic one succeeds, which lets a
    // caller's fallback from one to the other be exercised.
    if ((size != sizeof(OSVERSIONINFOW) && !extended) ||
        support == OsVersionScope::Support::none ||
        (extended && support == OsVersionScope::Support::basicOnly)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    record.dwOSVersionInfoSize = size;
    // The basic record has the same leading fields in the same order as the extended one, so
    // copying only the caller's size fills either form without writing past it.
    std::memcpy(info, &record, size);
    return TRUE;
}
