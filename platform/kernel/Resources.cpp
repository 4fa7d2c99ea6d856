/*
 * Each call resolves a module handle through ModuleRegistry and then works on that module's
 * ResourceTable. The registering functions share changeResources and report an unknown module as
 * false; lookups report it as an empty result, and LoadStringW as 0 with the last error set.
 */
#include "platform/kernel/Resources.h"

#include <algorithm>

#include "platform/kernel/LastError.h"
#include "platform/kernel/ModuleRegistry.h"

namespace platform::kernel {

// An integer name is the id itself stored as a pointer below 0x10000: MAKEINTRESOURCE(7) gives 7.
// A null name therefore counts as id 0, not as a missing name.
std::optional<UINT> resourceIdOf(LPCWSTR name) {
    if (!IS_INTRESOURCE(name)) {
        return std::nullopt;
    }
    return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
}

namespace {

// Applies `change` to the resources of `module`; false when it names no module.
template <class Change>
bool changeResources(HMODULE module, Change change) {
    auto found = ModuleRegistry::instance().find(module);
    if (!found) {
        return false;
    }
    change(found->resources());
    return true;
}

}  // namespace

bool registerResource(HMODULE module, ResourceType type, UINT id, std::vector<BYTE> data) {
    return changeResources(module,
                           [&](ResourceTable& table) { table.add(type, id, std::move(data)); });
}

bool registerDeferredResource(HMODULE module, ResourceType type, UINT id,
                              ResourceTable::Maker make) {
    return changeResources(
        module, [&](ResourceTable& table) { table.addDeferred(type, id, std::move(make)); });
}

// An unknown module and an unknown resource look the same to the caller: both give nothing.
std::optional<std::span<const BYTE>> findResource(HMODULE module, ResourceType type, UINT id) {
    auto found = ModuleRegistry::instance().find(module);
    if (!found) {
        return std::nullopt;
    }
    return found->resources().find(type, id);
}

bool registerStringTable(HMODULE module, const STRING_RESOURCE_TABLE& table) {
    return changeResources(module, [&](ResourceTable& resources) { resources.addStrings(table); });
}

}  // namespace platform::kernel

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    auto module = platform::kernel::ModuleRegistry::instance().find(instance);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    auto text = module->resources().findString(id);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Checked after the lookup, so a missing string is reported as such even when the buffer is
    // bad too.
    if (buffer == nullptr || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Here `buffer` is really the address of a pointer, so the caller must provide room for a
    // pointer, not for characters.
    if (bufferMax == 0) {
        *reinterpret_cast<LPCWSTR*>(buffer) = text->data();
        return static_cast<int>(text->size());
    }
    // One place is kept for the terminator: "Hello" with bufferMax 4 copies "Hel" and returns 3.
    // Truncation sets no error, and bufferMax 1 writes just the terminator and returns 0.
    auto count = std::min(text->size(), static_cast<std::size_t>(bufferMax - 1));
    std::copy_n(text->data(), count, buffer);
    buffer[count] = L'\0';
    return static_cast<int>(count);
}
