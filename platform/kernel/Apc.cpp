/*
 * Keeps one queue of calls per thread and runs them inside alertable waits. Adding a call and
 * finding the queue empty both set the signal under the same mutex, so the signal cannot disagree
 * with the queue.
 */
#include "platform/kernel/Apc.h"

namespace platform::kernel {

std::shared_ptr<ApcQueue> ApcQueue::current() {
    thread_local std::shared_ptr<ApcQueue> queue = std::make_shared<ApcQueue>();
    return queue;
}

void ApcQueue::queue(std::function<void()> call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
    setSignalled(true);
}

bool ApcQueue::runPending() {
    bool ran = false;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
            if (m_calls.empty()) {
                setSignalled(false);
                return ran;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        // Runs with the mutex released, so the call may itself queue another, which this loop then
        // picks up.
        call();
        ran = true;
    }
}

DWORD waitAlertable(const std::vector<std::shared_ptr<Waitable>>& objects, DWORD timeoutMs) {
    auto apcs = ApcQueue::current();
    if (apcs->runPending()) {
        return WAIT_IO_COMPLETION;
    }
    std::vector<std::shared_ptr<Waitable>> all = objects;
    all.push_back(apcs);
    const DWORD result = waitForObjects(all, false, timeoutMs);
    // The queue was appended last: with 2 objects its index is 2, and lower results keep the
    // caller's numbering.
    if (result == WAIT_OBJECT_0 + objects.size()) {
        apcs->runPending();
        return WAIT_IO_COMPLETION;
    }
    return result;
}

}  // namespace platform::kernel
