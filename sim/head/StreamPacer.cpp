/*
 * Runs a callback on its own thread each time a full period passes without a stop or a period
 * change.
 */
#include "sim/head/StreamPacer.h"

#include "platform/kernel/Sync.h"

namespace sim::head {

StreamPacer::StreamPacer(std::function<void()> produceBlock, DWORD periodMs)
    : m_produceBlock(std::move(produceBlock)),
      m_periodMs(periodMs),
      m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_periodChanged(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_thread([this] { run(); }) {}

StreamPacer::~StreamPacer() {
    SetEvent(m_stop.get());
    m_thread.join();
}

void StreamPacer::setPeriod(DWORD periodMs) {
    // Stored before the signal, so the woken thread reads the new period.
    m_periodMs = periodMs;
    SetEvent(m_periodChanged.get());
}

void StreamPacer::run() {
    HANDLE handles[] = {m_stop.get(), m_periodChanged.get()};
    for (;;) {
        DWORD period = m_periodMs;
        // A change restarts the wait with a full new period; if both events are set, stop wins,
        // having the lower index.
        DWORD result = WaitForMultipleObjects(2, handles, FALSE, period == 0 ? INFINITE : period);
        if (result == WAIT_TIMEOUT) {
            m_produceBlock();
        } else if (result != WAIT_OBJECT_0 + 1) {
            return;
        }
    }
}

}  // namespace sim::head
