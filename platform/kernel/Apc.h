#pragma once
// Asynchronous procedure calls: work queued to one thread (the completion routines of its
// overlapped transfers) that runs only while that thread waits alertably. Each thread has one
// queue, a waitable object signalled while calls are pending; an alertable wait includes it,
// runs what is pending and returns WAIT_IO_COMPLETION.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/kernel/KernelObject.h"
#include "platform/kernel/WinTypes.h"

constexpr DWORD WAIT_IO_COMPLETION = 0x000000C0;

namespace platform::kernel {

class ApcQueue final : public StateWaitable {
public:
    // The calling thread's queue (made on first use).
    static std::shared_ptr<ApcQueue> current();

    // Thread-safe: queues a call for the owning thread.
    void queue(std::function<void()> call);
    // On the owning thread: runs every pending call (and those they queue); true when any ran.
    bool runPending();

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};

// An alertable wait on kernel objects: runs pending calls first (WAIT_IO_COMPLETION without
// waiting), else waits for the objects or a queued call.
DWORD waitAlertable(const std::vector<std::shared_ptr<Waitable>>& objects, DWORD timeoutMs);

}  // namespace platform::kernel
