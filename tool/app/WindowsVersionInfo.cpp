/*
 * Asks the system for its version and turns the answer into a text built up piece by piece, with a
 * few flags set along the way. The constructor does all the work: it fills m_version, picks the
 * platform branch, lets the NT branch add edition and build, and then adds the media player. The
 * helpers append to the same m_description and read m_version, so the version must be filled
 * before either runs and their order is the order of the text. A failure on the way keeps the text
 * gathered so far and leaves the object marked as not built.
 */
#include "tool/app/WindowsVersionInfo.h"

#include <cstring>

#include "platform/desktop/Registry.h"
#include "platform/files/CaseFold.h"
#include "platform/kernel/Format.h"

using platform::files::equalsIgnoringCase;
using platform::kernel::formatW;

const WindowsVersionInfo& WindowsVersionInfo::Instance() {
    static const WindowsVersionInfo instance;
    return instance;
}

bool WindowsVersionInfo::IsWin2000() const {
    // Looks at the version numbers alone; they start as zeros, so a version that was never filled
    // in gives false.
    return m_version.dwMajorVersion == 5 && m_version.dwMinorVersion == 0;
}

WindowsVersionInfo::WindowsVersionInfo() {
    // The size field tells GetVersionExW which structure it was given, so it must be set before
    // each call. When the larger one is refused, the smaller is tried, and m_extended stays false
    // to show that suite and product type were not filled in.
    m_version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    m_extended = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&m_version)) != FALSE;
    if (!m_extended) {
        m_version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&m_version))) {
            return;
        }
    }
    const DWORD major = m_version.dwMajorVersion;
    const DWORD minor = m_version.dwMinorVersion;
    switch (m_version.dwPlatformId) {
        case VER_PLATFORM_WIN32s:
            m_description += L"Microsoft Win32s\r\n";
            break;
        case VER_PLATFORM_WIN32_WINDOWS: {
            m_platform = 0;
            // The service pack text of this family begins with a space, so the letter is the
            // second character: " B" gives B and so OSR2. An empty text gives a null mark, which
            // matches no letter.
            const wchar_t mark = m_version.szCSDVersion[0] ? m_version.szCSDVersion[1] : L'\0';
            if (major == 4 && minor == 0) {
                m_description += L"Microsoft Windows 95 ";
                m_description += (mark == L'C' || mark == L'B') ? L"OSR2\r\n" : L"\r\n";
            } else if (major == 4 && minor == 10) {
                m_description += L"Microsoft Windows 98 ";
                m_description += mark == L'A' ? L"SE\r\n" : L"\r\n";
            } else if (major == 4 && minor == 90) {
                m_description += L"Microsoft Windows Millennium Edition\r\n";
            }
            break;
        }
        case VER_PLATFORM_WIN32_NT:
            m_platform = 1;
            // m_platform is already 1 here, so after a failure IsNT still answers true while
            // IsBuilt answers false, and the media player is not looked up.
            if (!DescribeNtEdition()) {
                return;
            }
            break;
        default:
            break;
    }
    DescribeMediaPlayer();
    // Reached only when no step returned early; a missing media player does not prevent it, since
    // that helper reports nothing back.
    m_built = true;
}

bool WindowsVersionInfo::DescribeNtEdition() {
    const DWORD major = m_version.dwMajorVersion;
    const DWORD minor = m_version.dwMinorVersion;
    if (major == 6 && minor == 1) {
        m_description += L"Microsoft Windows 7 Family,\r\n";
    } else if (major == 6 && minor == 0) {
        m_description += L"Microsoft Windows Vista Family,\r\n";
    } else if (major == 5 && minor == 2) {
        m_description += L"Microsoft Windows Server 2003 Family,\r\n";
    } else if (major == 5 && minor == 1) {
        m_description += L"Microsoft Windows XP ";
    } else if (major == 5 && minor == 0) {
        m_description += L"Microsoft Windows 2000\r\n";
    } else if (major <= 4) {
        m_description += L"Microsoft Windows NT\r\n";
    }

    // Product type and suite mask count only if the larger structure was accepted; otherwise the
    // edition comes from the registry.
    if (m_extended) {
        const WORD suite = m_version.wSuiteMask;
        if (m_version.wProductType == VER_NT_WORKSTATION) {
            if (major == 4) {
                m_description += L"Workstation 4.0\r\n";
            } else if (suite & VER_SUITE_PERSONAL) {
                m_description += L"Home Edition\r\n";
            } else {
                m_description += L"Professional\r\n";
            }
        } else if (m_version.wProductType == VER_NT_SERVER) {
            if (major == 5 && minor == 2) {
                // Datacenter is tested before Enterprise because a datacenter system can carry
                // both bits and would otherwise be named Enterprise.
                if (suite & VER_SUITE_DATACENTER) {
                    m_description += L"Datacenter Edition\r\n";
                } else if (suite & VER_SUITE_ENTERPRISE) {
                    m_description += L"Enterprise Edition\r\n";
                } else if (suite == VER_SUITE_BLADE) {
                    m_description += L"Web Edition\r\n";
                } else {
                    m_description += L"Standard Edition\r\n";
                }
            } else if (major == 5 && minor == 0) {
                if (suite & VER_SUITE_DATACENTER) {
                    m_description += L"Datacenter Server\r\n";
                } else if (suite & VER_SUITE_ENTERPRISE) {
                    m_description += L"Advanced Server\r\n";
                } else {
                    m_description += L"Server\r\n";
                }
            } else {
                m_description += (suite & VER_SUITE_ENTERPRISE)
                                     ? L"Server 4.0, Enterprise Edition\r\n"
                                     : L"Server 4.0\r\n";
            }
        }
    } else {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                          0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
            return false;
        }
        wchar_t productType[256 / sizeof(wchar_t)] = {};
        // One character less than the zero-filled buffer is offered, so the text stays terminated
        // even if the stored value has no terminator.
        DWORD size = sizeof productType - sizeof(wchar_t);
        LONG result = RegQueryValueExW(key, L"ProductType", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(productType), &size);
        // Closed before the result is examined, so that the failure return does not leak the key.
        RegCloseKey(key);
        if (result != ERROR_SUCCESS) {
            return false;
        }
        if (equalsIgnoringCase(productType, L"WINNT")) {
            m_description += L"Workstation ";
        } else if (equalsIgnoringCase(productType, L"LANMANNT")) {
            m_description += L"Server ";
        } else if (equalsIgnoringCase(productType, L"SERVERNT")) {
            m_description += L"Advanced Server ";
        }
        // Completes the word added above: WINNT on version 4.0 reads "Workstation 4.0". A product
        // type not listed adds no word, only the numbers.
        m_description += formatW(L"%d.%d\r\n", major, minor);
    }

    // Keeps the low 16 bits; a build such as 7601 (0x1DB1) passes unchanged.
    const DWORD build = m_version.dwBuildNumber & 0xFFFF;
    // Service Pack 6a reports itself as "Service Pack 6", so the presence of the hotfix key tells
    // them apart; no value in it is read.
    if (major == 4 && equalsIgnoringCase(m_version.szCSDVersion, L"Service Pack 6")) {
        HKEY hotfix = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009", 0,
                          KEY_QUERY_VALUE, &hotfix) == ERROR_SUCCESS) {
            m_description += formatW(L"Service Pack 6a (Build %d)\r\n", build);
            RegCloseKey(hotfix);
        } else {
            m_description += formatW(L"%s (Build %d)\r\n", m_version.szCSDVersion, build);
        }
    } else {
        m_description += formatW(L"%s (Build %d)\r\n", m_version.szCSDVersion, build);
    }
    return true;
}

void WindowsVersionInfo::DescribeMediaPlayer() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\MediaPlayer\\Setup\\Installed Versions",
                      0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return;
    }
    // Room for exactly four words: a longer value makes the query fail and adds nothing, and a
    // shorter one leaves the rest zero.
    WORD words[4] = {};
    DWORD size = sizeof words;
    LONG result = RegQueryValueExW(key, L"wmplayer.exe", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(words), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        return;
    }
    // The major number is the second word, because each pair is stored low word first. Words 0,
    // 10, 7, 5 print as "10.00.05.0007" and count as newer, while a major of 9 does not.
    m_newerMediaPlayer = words[1] > 9;
    m_description += formatW(L"\r\nWindows Media Player Version: %02d.%02d.%02d.%04d", words[1],
                             words[0], words[3], words[2]);
}
