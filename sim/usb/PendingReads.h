#pragma once
// The overlapped reads a device holds until it has something to answer, as a driver keeps a read
// pending while the chip is silent. Each file's own end at its CancelIo; all end with 1167 when the
// device leaves the bus, as a driver completes what was pending on a surprise removal. A read that
// never comes back would otherwise keep its reader waiting for whatever bound it set itself.

#include <mutex>
#include <utility>
#include <vector>

#include "platform/kernel/OverlappedIo.h"
#include "platform/kernel/WinTypes.h"

namespace sim::usb {

class PendingReads {
public:
    using IoDone = platform::kernel::AsyncFile::IoDone;

    // Holds the read of `file` (which ends it with `cancel`); a device already gone ends it at once.
    void hold(const void* file, IoDone done) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_ended) {
                m_reads.emplace_back(file, std::move(done));
                return;
            }
        }
        done(ERROR_DEVICE_NOT_CONNECTED, 0);
    }

    // Ends the reads `file` holds with ERROR_OPERATION_ABORTED.
    void cancel(const void* file) {
        std::vector<IoDone> ending;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_reads.begin(); it != m_reads.end();) {
                if (it->first == file) {
                    ending.push_back(std::move(it->second));
                    it = m_reads.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& done : ending) done(ERROR_OPERATION_ABORTED, 0);
    }

    // The device left the bus: every read held, and every one started from now on, ends with 1167.
    void endAll() {
        std::vector<std::pair<const void*, IoDone>> ending;
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            ending.swap(m_reads);
        }
        for (auto& read : ending) read.second(ERROR_DEVICE_NOT_CONNECTED, 0);
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<const void*, IoDone>> m_reads;
    bool m_ended = false;
};

}  // namespace sim::usb
