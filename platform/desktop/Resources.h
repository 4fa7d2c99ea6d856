#pragma once
// Binary resources of the program (the firmware images it may carry): byte arrays registered
// under a resource type, a numeric id and a language, found and read with the system's calls.
// The program embeds none by default; tests register images of their own.

#include <string>
#include <vector>

#include "platform/desktop/LanguageIds.h"
#include "platform/kernel/WinTypes.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id));
}
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

// The module is the program's own (null or its instance). Language: the exact language first,
// then a language-neutral resource; asking for the neutral language takes any.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

namespace platform::desktop {

// A resource present for the life of the registration.
class ResourceRegistration {
public:
    ResourceRegistration(std::wstring type, WORD id, WORD language, std::vector<BYTE> bytes);
    ~ResourceRegistration();
    ResourceRegistration(const ResourceRegistration&) = delete;
    ResourceRegistration& operator=(const ResourceRegistration&) = delete;

private:
    HRSRC m_resource;
};

}  // namespace platform::desktop
