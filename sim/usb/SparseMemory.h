#pragma once
// A chip's address space as a simulated device holds it: 4 KiB pages made on first write; bytes
// never written read as 0, and it knows which bytes were written. Words lie in memory
// little-endian, as on the chips.

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/kernel/Bytes.h"
#include "platform/kernel/WinTypes.h"

namespace sim::usb {

class SparseMemory {
public:
    void write(DWORD address, std::span<const BYTE> bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const DWORD at = address + static_cast<DWORD>(i);
            Page& target = page(at);
            target.bytes[at % pageSize] = bytes[i];
            target.written[at % pageSize] = true;
        }
    }
    // How many bytes from `address` on, at most `limit`, were written without a gap.
    std::size_t writtenRun(DWORD address, std::size_t limit) const {
        std::size_t run = 0;
        while (run < limit) {
            const DWORD at = address + static_cast<DWORD>(run);
            auto it = m_pages.find(at / pageSize);
            if (it == m_pages.end() || !it->second->written[at % pageSize]) break;
            ++run;
        }
        return run;
    }
    std::vector<BYTE> read(DWORD address, std::size_t count) const {
        std::vector<BYTE> bytes(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const DWORD at = address + static_cast<DWORD>(i);
            auto it = m_pages.find(at / pageSize);
            if (it != m_pages.end()) {
                bytes[i] = it->second->bytes[at % pageSize];
            }
        }
        return bytes;
    }
    // A write of `format` bits (8, 16 or 32; anything else writes 32).
    void writeValue(DWORD address, DWORD value, DWORD format) {
        BYTE bytes[4];
        platform::storeLe32(bytes, value);
        const std::size_t width = format == 8 ? 1 : format == 16 ? 2 : 4;
        write(address, std::span<const BYTE>(bytes, width));
    }
    DWORD word(DWORD address) const {
        const auto bytes = read(address, 4);
        return platform::loadLe32(bytes.data());
    }
    bool empty() const { return m_pages.empty(); }
    void clear() { m_pages.clear(); }

private:
    static constexpr DWORD pageSize = 4096;
    struct Page {
        std::vector<BYTE> bytes = std::vector<BYTE>(pageSize, 0);
        std::vector<bool> written = std::vector<bool>(pageSize, false);
    };

    Page& page(DWORD address) {
        auto& slot = m_pages[address / pageSize];
        if (!slot) {
            slot = std::make_unique<Page>();
        }
        return *slot;
    }

    std::map<DWORD, std::unique_ptr<Page>> m_pages;
};

}  // namespace sim::usb
