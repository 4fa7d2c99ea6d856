#pragma once
// Version information of executable files under the system's call names. A program's version
// resource is produced when it is built and registered here; other files may be given one by
// tests. The block GetFileVersionInfoW hands out is our own layout: only VerQueryValueW reads it.

#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x3F;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
constexpr DWORD VFT_APP = 1;

// Size of the file's version block; 0 with ERROR_RESOURCE_TYPE_NOT_FOUND when it has none.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
// "\" gives the fixed record, "\VarFileInfo\Translation" the language and code-page pairs,
// "\StringFileInfo\<language><code page>\<name>" a text (names ignore case). The pointer points
// into the block.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

namespace platform::desktop {

struct VersionString {
    WORD language;
    WORD codePage;
    std::wstring name;
    std::wstring value;
};

struct VersionResource {
    VS_FIXEDFILEINFO fixed{};
    // Language and code-page pairs of "\VarFileInfo\Translation"; none leaves the table out.
    std::vector<std::pair<WORD, WORD>> translations;
    std::vector<VersionString> strings;

    std::vector<BYTE> block() const;
};

// The running program's own resource (answered for the path GetModuleFileNameW gives).
void setOwnVersionResource(VersionResource resource);
// The resource of another file, until the scope ends.
class VersionResourceScope {
public:
    VersionResourceScope(std::wstring fileName, VersionResource resource);
    ~VersionResourceScope();
    VersionResourceScope(const VersionResourceScope&) = delete;
    VersionResourceScope& operator=(const VersionResourceScope&) = delete;

private:
    std::wstring m_fileName;
};

}  // namespace platform::desktop
