#pragma once
// One folder search of FindFirstFileW/FindNextFileW: the matching entries, taken when the search
// began, handed out one by one.

#include <cstddef>
#include <vector>

#include "platform/files/FileApi.h"
#include "platform/kernel/KernelObject.h"

namespace platform::files {

class FindSearch final : public platform::kernel::KernelObject {
public:
    explicit FindSearch(std::vector<WIN32_FIND_DATAW> entries) : m_entries(std::move(entries)) {}

    // False when every entry has been handed out.
    bool next(WIN32_FIND_DATAW& data) {
        if (m_next >= m_entries.size()) {
            return false;
        }
        data = m_entries[m_next++];
        return true;
    }

private:
    std::vector<WIN32_FIND_DATAW> m_entries;
    std::size_t m_next = 0;
};

}  // namespace platform::files
