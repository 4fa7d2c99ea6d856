/*
 * Prints, every five seconds, how much kernel and user time each thread used since the previous
 * report. TimingThread owns the thread that does this: it waits on a stop event with the period as
 * timeout, and each timeout runs one pass of TimingMonitor. The monitor keeps the last readings
 * per thread id, because the system supplies running totals and the report needs differences.
 */
#include "meter/core/TimingMonitor.h"

#include "meter/core/FatalCheck.h"
#include "meter/core/ThreadEnvelope.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Diagnostics.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"

namespace {

std::int64_t milliseconds(const FILETIME& time) {
    // FILETIME counts units of 100 ns in two 32-bit halves, so 10000 units make a millisecond. The
    // fraction cut off is not lost to later reports, since the totals keep growing: 25000 units
    // read as 2 ms, 30000 as 3 ms.
    auto hundredNs = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(hundredNs / 10000);
}

constexpr DWORD periodMs = 5000;

}  // namespace

void TimingMonitor::runPeriod() {
    HANDLE snapshot = checkWin32Handle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0),
                                       "CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)", ".\\main", 104);
    std::int64_t totalKernelMs = 0;
    std::int64_t totalUserMs = 0;
    THREADENTRY32 entry{};
    // Thread32First requires the structure's size to be filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        FILETIME creation;
        FILETIME exit;
        FILETIME kernel;
        FILETIME user;
        HANDLE thread = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(entry.th32ThreadID));
        if (!GetThreadTimes(thread, &creation, &exit, &kernel, &user)) {
            // A thread skipped here stays unmarked, so the loop below drops its earlier readings.
            continue;
        }
        ThreadTimes& times = m_threads[entry.th32ThreadID];
        std::int64_t kernelMs = milliseconds(kernel);
        std::int64_t userMs = milliseconds(user);
        times.kernelDeltaMs = kernelMs - times.previousKernelMs;
        times.userDeltaMs = userMs - times.previousUserMs;
        times.previousKernelMs = kernelMs;
        times.previousUserMs = userMs;
        times.seen = true;
        totalKernelMs += times.kernelDeltaMs;
        totalUserMs += times.userDeltaMs;
    }
    NKDbgPrintfW(L"(%i64d,%i64d){", totalKernelMs, totalUserMs);
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        // Not met in this pass: the entry goes, so that a later thread given the same id is not
        // measured against old totals.
        if (!it->second.seen) {
            it = m_threads.erase(it);
            continue;
        }
        if (it->second.kernelDeltaMs != 0 || it->second.userDeltaMs != 0) {
            NKDbgPrintfW(L"%x:%i64d,%i64d;", it->first, it->second.kernelDeltaMs, it->second.userDeltaMs);
        }
        // Cleared for the next pass, which must find the thread again to keep its entry.
        it->second.seen = false;
        ++it;
    }
    NKDbgPrintfW(L"}\r\n");
    CloseToolhelp32Snapshot(snapshot);
}

// The new thread waits on m_stop as soon as it runs, so the event must exist first; members are
// initialised in declaration order, which has to put m_stop ahead of m_thread. The event is
// manual-reset and starts unset.
TimingThread::TimingThread()
    : m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_thread(CreateThread(nullptr, 0, threadProc, this, 0, nullptr)) {}

TimingThread::~TimingThread() {
    SetEvent(m_stop.get());
    // The thread uses this object until run returns, so the members must not go before it ends; a
    // pass already under way is finished first.
    WaitForSingleObject(m_thread.get(), INFINITE);
}

DWORD TimingThread::threadProc(LPVOID self) {
    return runThreadEnvelope(L"Timing", [self] { return static_cast<TimingThread*>(self)->run(); });
}

DWORD TimingThread::run() {
    CeSetThreadPriority(GetCurrentThread(), 249);
    // Local to the thread, so its readings need no lock. As the wait comes before the pass, the
    // first report appears after one full period.
    TimingMonitor monitor;
    // Waiting on the stop event in place of a plain pause lets the owner end the thread at once.
    while (WaitForSingleObject(m_stop.get(), periodMs) == WAIT_TIMEOUT) {
        monitor.runPeriod();
    }
    return 0;
}
