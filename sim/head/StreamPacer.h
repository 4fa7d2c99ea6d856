#pragma once
// Makes the simulated head stream at its own pace: a thread of its own asks for one block per
// period. The period runs on the platform's clock source, so a test with a manual clock moves the
// stream on by advancing the clock. A period of 0 pauses the pacer.

#include <atomic>
#include <functional>
#include <thread>

#include "platform/kernel/UniqueHandle.h"
#include "platform/kernel/WinTypes.h"

namespace sim::head {

class StreamPacer {
public:
    StreamPacer(std::function<void()> produceBlock, DWORD periodMs);
    ~StreamPacer();
    StreamPacer(const StreamPacer&) = delete;
    StreamPacer& operator=(const StreamPacer&) = delete;

    void setPeriod(DWORD periodMs);

private:
    void run();

    std::function<void()> m_produceBlock;
    std::atomic<DWORD> m_periodMs;
    platform::UniqueHandle<> m_stop;
    platform::UniqueHandle<> m_periodChanged;
    std::thread m_thread;
};

}  // namespace sim::head
