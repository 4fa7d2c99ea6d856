#pragma once
// The resources of one module: typed binary resources under (type, id) and the string table.
// Thread-safe. What it hands out stays valid as long as the module is loaded: a replaced binary
// resource is kept until the table goes away, and strings point into the module's own constant
// data.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/StringTableExport.h"
#include "platform/kernel/WinTypes.h"

namespace platform::kernel {

using ResourceType = WORD;

class ResourceTable {
public:
    using Maker = std::function<std::vector<BYTE>()>;

    void add(ResourceType type, UINT id, std::vector<BYTE> data);
    // `make` runs on the first find of (type, id), on the finding thread and outside the table's
    // lock (it may look up other resources); concurrent finds wait for that one run.
    void addDeferred(ResourceType type, UINT id, Maker make);
    std::optional<std::span<const BYTE>> find(ResourceType type, UINT id) const;

    // Adds the rows of `table` (a later row replaces an earlier one of the same id). A text of
    // length 0 is an empty slot, as in a string table: the id stays absent.
    void addStrings(const STRING_RESOURCE_TABLE& table);
    std::optional<std::wstring_view> findString(UINT id) const;

private:
    // The bytes of one resource, made at most once.
    class Entry {
    public:
        explicit Entry(Maker make) : m_make(std::move(make)) {}
        const std::vector<BYTE>& bytes();

    private:
        std::once_flag m_once;
        Maker m_make;
        std::vector<BYTE> m_bytes;
    };

    mutable std::mutex m_mutex;
    std::map<std::pair<ResourceType, UINT>, std::unique_ptr<Entry>> m_data;
    std::vector<std::unique_ptr<Entry>> m_replaced;
    std::map<UINT, std::wstring_view> m_strings;
};

}  // namespace platform::kernel
