#pragma once
// The operating system's version record. Here it is a fixed record of the family the tool was
// written for: Windows 7 Professional, Service Pack 1, build 7601 (NT family, workstation).
// Tests give it other records, or make the call fail.

#include "platform/kernel/WinTypes.h"

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

constexpr WORD VER_SUITE_ENTERPRISE = 0x0002;
constexpr WORD VER_SUITE_DATACENTER = 0x0080;
constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;
constexpr WORD VER_SUITE_PERSONAL = 0x0200;
constexpr WORD VER_SUITE_BLADE = 0x0400;

// Fills the record its size field names (the basic or the extended form).
BOOL GetVersionExW(OSVERSIONINFOW* info);

namespace platform::desktop {

OSVERSIONINFOEXW defaultOsVersion();

// What GetVersionExW answers for the life of the scope.
class OsVersionScope {
public:
    enum class Support { extended, basicOnly, none };

    explicit OsVersionScope(const OSVERSIONINFOEXW& record, Support support = Support::extended);
    ~OsVersionScope();
    OsVersionScope(const OsVersionScope&) = delete;
    OsVersionScope& operator=(const OsVersionScope&) = delete;
};

}  // namespace platform::desktop
