#pragma once
// The "Timing" monitor: every 5000 ms it prints how much kernel and user time each thread of the
// program used in the period, as "(%i64d,%i64d){" + "%x:%i64d,%i64d;" per busy thread + "}\r\n".

#include <cstdint>
#include <map>

#include "platform/kernel/UniqueHandle.h"
#include "platform/kernel/WinTypes.h"

class TimingMonitor {
public:
    // One period: snapshot, deltas, the line. The first period reports each thread's whole time.
    void runPeriod();

private:
    struct ThreadTimes {
        std::int64_t previousKernelMs = 0;
        std::int64_t previousUserMs = 0;
        std::int64_t kernelDeltaMs = 0;
        std::int64_t userDeltaMs = 0;
        bool seen = false;
    };
    std::map<DWORD, ThreadTimes> m_threads;
};

// The "Timing" thread: runs the monitor until the owner stops it (the program keeps it to the
// end; the stop path lets tests and an orderly exit join it).
class TimingThread {
public:
    TimingThread();
    ~TimingThread();
    TimingThread(const TimingThread&) = delete;
    TimingThread& operator=(const TimingThread&) = delete;

private:
    static DWORD threadProc(LPVOID self);
    DWORD run();

    platform::UniqueHandle<> m_stop;
    platform::UniqueHandle<> m_thread;
};
