#pragma once
// The operating system's version, recorded once per process: whether it is of the NT family or
// Windows 2000, and a readable description of the system and of the installed media player.

#include <string>

#include "platform/desktop/OsVersion.h"

class WindowsVersionInfo {
public:
    // The process-wide object, built on first use (once, whichever threads ask at the same time)
    // and destroyed at process exit.
    static const WindowsVersionInfo& Instance();

    // Records the version now; the program uses Instance.
    WindowsVersionInfo();
    virtual ~WindowsVersionInfo() = default;
    WindowsVersionInfo(const WindowsVersionInfo&) = delete;
    WindowsVersionInfo& operator=(const WindowsVersionInfo&) = delete;

    bool IsNT() const { return m_platform == 1; }
    bool IsWin2000() const;
    const std::wstring& GetDescription() const { return m_description; }
    bool HasNewerMediaPlayer() const { return m_newerMediaPlayer; }
    bool IsBuilt() const { return m_built; }

private:
    bool DescribeNtEdition();
    void DescribeMediaPlayer();

    OSVERSIONINFOEXW m_version{};
    bool m_extended = false;
    bool m_newerMediaPlayer = false;
    bool m_built = false;
    // -1 not determined (also Win32s), 0 the Windows 95 family, 1 the NT family.
    int m_platform = -1;
    std::wstring m_description;
};
