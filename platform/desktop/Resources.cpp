/*
 * Holds registered byte arrays in one locked list and serves them through the system's find, load,
 * lock and size calls. A ResourceRegistration adds its entry when built and removes it when
 * destroyed; the HRSRC that a search returns is the address of that entry. Handles and byte
 * pointers are therefore good only while the registration lives.
 */
#include "platform/desktop/Resources.h"

#include <list>
#include <mutex>

#include "platform/files/CaseFold.h"
#include "platform/kernel/LastError.h"

struct HRSRC__ {
    std::wstring type;  // folded
    WORD id;
    WORD language;
    std::vector<BYTE> bytes;
};

namespace platform::desktop {

namespace {

struct Table {
    std::mutex mutex;
    // A list keeps every entry where it is, so that a found resource stays valid while others
    // come and go.
    std::list<HRSRC__> entries;
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

ResourceRegistration::ResourceRegistration(std::wstring type, WORD id, WORD language,
                                           std::vector<BYTE> bytes) {
    std::lock_guard lock(table().mutex);
    table().entries.push_back(
        HRSRC__{platform::files::foldCase(type), id, language, std::move(bytes)});
    m_resource = &table().entries.back();
}

ResourceRegistration::~ResourceRegistration() {
    std::lock_guard lock(table().mutex);
    // Compares addresses rather than contents, so a second registration with the same type, id and
    // language keeps its entry.
    table().entries.remove_if([this](const HRSRC__& entry) { return &entry == m_resource; });
}

}  // namespace platform::desktop

HRSRC FindResourceExW(HMODULE, LPCWSTR type, LPCWSTR name, WORD language) {
    // The type must be a name here; a numbered one is refused before its pointer could be read as
    // text.
    if (type == nullptr || name == nullptr || IS_INTRESOURCE(type)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!IS_INTRESOURCE(name)) {
        // Resources are registered by number only.
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    std::wstring folded = platform::files::foldCase(type);
    auto& table = platform::desktop::table();
    std::lock_guard lock(table.mutex);
    HRSRC exact = nullptr;
    HRSRC neutral = nullptr;
    HRSRC any = nullptr;
    bool typeSeen = false;
    for (auto& entry : table.entries) {
        if (entry.type != folded) {
            continue;
        }
        typeSeen = true;
        if (entry.id != id) {
            continue;
        }
        // Within each rank the entry registered first wins, as later matches do not replace it.
        if (entry.language == language && !exact) exact = &entry;
        if (entry.language == LANG_NEUTRAL && !neutral) neutral = &entry;
        if (!any) any = &entry;
    }
    // With id 7 registered as neutral and as 0x0409, asking for 0x0407 gives the neutral one. With
    // 0x0409 alone, 0x0407 finds nothing, while a neutral request takes it.
    HRSRC found = exact ? exact : neutral ? neutral : language == LANG_NEUTRAL ? any : nullptr;
    if (!found) {
        SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
    return found;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    return FindResourceExW(module, type, name, LANG_NEUTRAL);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return resource;
}

LPVOID LockResource(HGLOBAL data) {
    if (data == nullptr) {
        return nullptr;
    }
    // A found resource always locks, an empty one too.
    static BYTE emptyResource = 0;
    // The HGLOBAL is the HRSRC that LoadResource passed through, so this points at the registered
    // bytes themselves and copies nothing.
    auto& bytes = static_cast<HRSRC>(data)->bytes;
    return bytes.empty() ? &emptyResource : bytes.data();
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? static_cast<DWORD>(resource->bytes.size()) : 0;
}
