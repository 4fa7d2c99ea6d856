/*
 * Binary resources are stored as makers and turned into bytes by the first find, while strings are
 * stored as views of the exporting module's text. The table's mutex guards the maps only; each
 * entry has its own once-flag, so a slow maker does not hold up lookups of other resources.
 */
#include "platform/kernel/ResourceTable.h"

namespace platform::kernel {

const std::vector<BYTE>& ResourceTable::Entry::bytes() {
    // If the maker throws, the flag stays unset and the next find runs it again. A maker must not
    // look up its own id, as it would wait for itself.
    std::call_once(m_once, [this] {
        m_bytes = m_make();
        // Frees whatever the maker captured, which is no longer needed.
        m_make = nullptr;
    });
    return m_bytes;
}

void ResourceTable::add(ResourceType type, UINT id, std::vector<BYTE> data) {
    // Moving the data out is right only because an entry runs its maker once.
    addDeferred(type, id, [data = std::move(data)]() mutable { return std::move(data); });
}

void ResourceTable::addDeferred(ResourceType type, UINT id, Maker make) {
    auto entry = std::make_unique<Entry>(std::move(make));
    std::lock_guard lock(m_mutex);
    // A new key yields an empty slot. An occupied one is retired, not destroyed, because earlier
    // finds may have handed out spans into its bytes.
    auto& slot = m_data[{type, id}];
    if (slot) {
        m_replaced.push_back(std::move(slot));
    }
    slot = std::move(entry);
}

std::optional<std::span<const BYTE>> ResourceTable::find(ResourceType type, UINT id) const {
    Entry* entry = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_data.find({type, id});
        if (found == m_data.end()) {
            return std::nullopt;
        }
        entry = found->second.get();
    }
    // Entries are never destroyed before the table, so the entry outlives the lock.
    return std::span<const BYTE>(entry->bytes());
}

void ResourceTable::addStrings(const STRING_RESOURCE_TABLE& table) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < table.count; ++i) {
        const STRING_RESOURCE& row = table.strings[i];
        // An empty row also removes an earlier text: after rows (5, "Open") and (5, empty), id 5
        // is absent.
        if (row.length == 0 || row.text == nullptr) {
            m_strings.erase(row.id);
        } else {
            m_strings[row.id] = std::wstring_view(row.text, row.length);
        }
    }
}

std::optional<std::wstring_view> ResourceTable::findString(UINT id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_strings.find(id);
    if (found == m_strings.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace platform::kernel
