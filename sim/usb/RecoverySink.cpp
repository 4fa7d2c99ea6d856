/*
 * Records each accepted write and, given a successor and a byte threshold, replaces the device
 * once the total reaches that threshold. The decision falls under the mutex, the replacement after
 * its release, and a flag keeps it from being decided twice.
 */
#include "sim/usb/RecoverySink.h"

#include "tool/devices/api/UsbIds.h"

namespace sim::usb {

namespace {

// The recovery driver takes at most one page per write.
constexpr std::size_t maxWrite = 4096;

}  // namespace

RecoverySink::RecoverySink(std::size_t restartAfter, Factory successor)
    : m_restartAfter(restartAfter), m_successor(std::move(successor)) {}

UsbIdentity RecoverySink::identity() const {
    UsbIdentity id;
    id.vendorId = usbids::recovery.vendorId;
    id.productId = usbids::recovery.productId;
    id.description = L"Recovery Device";
    return id;
}

UsbFunctions RecoverySink::functions() const {
    UsbFunctions functions;
    functions.recovery = true;
    return functions;
}

DWORD RecoverySink::recoveryWrite(std::span<const std::uint8_t> data) {
    // An oversized write is refused whole: none of its bytes are recorded or counted.
    if (data.size() > maxWrite) {
        return ERROR_INVALID_PARAMETER;
    }
    bool restart = false;
    {
        std::lock_guard lock(m_mutex);
        m_received.insert(m_received.end(), data.begin(), data.end());
        m_writes.push_back(data.size());
        // With a threshold of 10000, three writes of 4096 trigger on the third, at 12288 bytes.
        restart = !m_restarted && m_successor && m_restartAfter != 0 &&
                  m_received.size() >= m_restartAfter;
        m_restarted = m_restarted || restart;
    }
    if (restart && host() != nullptr) {
        host()->reEnumerate(m_successor());
    }
    return 0;
}

std::vector<std::uint8_t> RecoverySink::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<std::size_t> RecoverySink::writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

}  // namespace sim::usb
