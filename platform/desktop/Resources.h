#pragma once
// Binary resources of the program under a named resource type (the firmware images the tool may
// carry): byte arrays registered under the type's name, a numeric id and a language, found and
// read with the system's calls. The kernel's module resources hold numbered types only. The
// program embeds none by default; tests register images of their own.

#include <string>
#include <vector>

#include "platform/desktop/LanguageIds.h"
#include "platform/kernel/Resources.h"
#include "platform/kernel/WinTypes.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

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
