#pragma once
// Resources of a module. Every module (the program's own, NULL or GetModuleHandleW(NULL), and each
// library loaded by LoadLibraryW) has a string table and a set of typed binary resources, both
// keyed by numeric id:
// - strings: a library's strings come from the table it exports (StringTableExport.h); the
//   program's own table is registered at start-up with registerStringTable. LoadStringW reads them.
// - typed binary resources: any layer may register bytes under a resource type and an id for a
//   module (for example bitmaps and icons of the program's module, registered by whoever owns their
//   encoding) and look them up again. The bytes are copied at registration; the span that
//   findResource returns stays valid as long as the module is loaded, even if the id is
//   registered again later. The registry does not interpret the bytes. Bytes that cost something
//   to make may be registered as a maker instead, run on the first lookup only.

#include <optional>
#include <span>
#include <vector>

#include "platform/kernel/ResourceTable.h"
#include "platform/kernel/StringTableExport.h"
#include "platform/kernel/WinTypes.h"

// Integer resource names, as on the original platform.
inline LPWSTR MAKEINTRESOURCEW(WORD id) {
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(id));
}
inline LPWSTR MAKEINTRESOURCE(WORD id) {
    return MAKEINTRESOURCEW(id);
}
inline bool IS_INTRESOURCE(LPCWSTR name) {
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}

// With bufferMax above 0: copies at most bufferMax - 1 characters of string `id` into `buffer`,
// terminates it and returns the number copied. With bufferMax 0: stores a read-only pointer to the
// resource text (not terminated) in *(LPCWSTR*)buffer and returns its length. Returns 0 when the
// module has no such string (GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND) or names no module
// (ERROR_INVALID_HANDLE).
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

namespace platform::kernel {

// Resource types, numbered as the original platform numbers them.
constexpr ResourceType resourceTypeBitmap = 2;
constexpr ResourceType resourceTypeIcon = 3;
constexpr ResourceType resourceTypeString = 6;
constexpr ResourceType resourceTypeRcData = 10;
constexpr ResourceType resourceTypeGroupIcon = 14;

// The id of an integer resource name (MAKEINTRESOURCE), or nothing for a named one.
std::optional<UINT> resourceIdOf(LPCWSTR name);

// False when `module` names no module. NULL is the program's own module.
bool registerResource(HMODULE module, ResourceType type, UINT id, std::vector<BYTE> data);
bool registerDeferredResource(HMODULE module, ResourceType type, UINT id,
                              ResourceTable::Maker make);
std::optional<std::span<const BYTE>> findResource(HMODULE module, ResourceType type, UINT id);

// Adds a string table to a module's strings; the table's texts must outlive the module.
bool registerStringTable(HMODULE module, const STRING_RESOURCE_TABLE& table);

}  // namespace platform::kernel
