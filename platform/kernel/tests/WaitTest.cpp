/*
 * Exercises waiting: on events, socket descriptors and threads, then the handle table and critical
 * sections. Waits go through handles, and a shared lock guards changes to what a descriptor object
 * watches. Tests with a manual clock follow a fixed order: start the waiter, let awaitSleepers
 * confirm that it sleeps, then advance the clock or send the signal. Without that step the signal
 * could come before the sleep and the test would not cover a wake-up. Two helpers, for time-outs
 * and for lost wakes, run on both events and descriptors, since a thread that watches a descriptor
 * sleeps in a different way.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelObject.h"

namespace {

using platform::UniqueHandle;

// The event has no name, so every call makes a separate object.
UniqueHandle<> makeEvent(bool manual, bool initial) {
    return UniqueHandle<>(CreateEventW(nullptr, manual, initial, nullptr));
}

TEST(Wait, LowestSignalledIndexWins) {
    auto a = makeEvent(true, false);
    auto b = makeEvent(true, true);
    auto c = makeEvent(true, true);
    HANDLE handles[] = {a.get(), b.get(), c.get()};
    // Both b and c are signalled, and the lower index, 1, is reported. Once a is set as well,
    // index 0 wins.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(a.get());
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Wait, AutoResetEventIsConsumedByTheWaitItSatisfies) {
    auto autoEvent = makeEvent(false, true);
    auto manualEvent = makeEvent(true, true);
    EXPECT_EQ(WaitForSingleObject(autoEvent.get(), 0), WAIT_OBJECT_0);
    // The first wait took the signal of the auto-reset event. The manual one below stays signalled
    // until it is reset.
    EXPECT_EQ(WaitForSingleObject(autoEvent.get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manualEvent.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualEvent.get(), 0), WAIT_OBJECT_0);
    ResetEvent(manualEvent.get());
    EXPECT_EQ(WaitForSingleObject(manualEvent.get(), 0), WAIT_TIMEOUT);
}

TEST(Wait, WaitAllNeedsEveryObject) {
    auto a = makeEvent(false, true);
    auto b = makeEvent(false, false);
    HANDLE handles[] = {a.get(), b.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 0), WAIT_TIMEOUT);
    // A failed wait-all consumes nothing.
    EXPECT_EQ(WaitForSingleObject(a.get(), 0), WAIT_OBJECT_0);
    SetEvent(a.get());
    SetEvent(b.get());
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 0), WAIT_OBJECT_0);
    // The successful wait for all consumed both auto-reset signals together, so neither is left
    // for a wait on any.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Wait, BadArgumentsFail) {
    HANDLE bogus = reinterpret_cast<HANDLE>(0x1234);
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A count of zero is an invalid argument and not a wait that ends at once.
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A wait of 1000 ms on `handle`, never signalled, ends when the manual clock reaches its end.
void expectTimeOutOnTheManualClock(HANDLE handle) {
    platform::kernel::ManualClockScope clock;
    // This value is none of the results of a wait, so it shows that the waiter has not returned
    // yet.
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForSingleObject(handle, 1000); });
    // The waiter must be asleep before the clock moves, or its 1000 ms would be counted from a
    // later start and the final step would not end them.
    clock.awaitSleepers(1);
    clock.advance(999);
    // Moving the clock may wake the waiter to look at the time. Waiting until it sleeps again
    // ensures that the check below sees its decision at 999 ms.
    clock.awaitSleepers(1);
    EXPECT_EQ(result.load(), 0xDEADu);
    clock.advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

TEST(Wait, TimeOutFollowsTheManualClock) {
    auto event = makeEvent(false, false);
    expectTimeOutOnTheManualClock(event.get());
}

TEST(Wait, EventSetOnAnotherThreadWakesTheWaiter) {
    auto event = makeEvent(false, false);
    // The set may come before or after the wait starts. An auto-reset event keeps its signal until
    // a wait takes it, so both orders succeed.
    std::thread setter([&] { SetEvent(event.get()); });
    EXPECT_EQ(WaitForSingleObject(event.get(), INFINITE), WAIT_OBJECT_0);
    setter.join();
}

// Two threads hand a token back and forth through auto-reset events, the echo waiting on
// `beside` too (never signalled): a wake lost between "examine" and "sleep" would stop the exchange.
void expectNoWakeLost(HANDLE beside) {
    auto ping = makeEvent(false, false);
    auto pong = makeEvent(false, false);
    constexpr int rounds = 20000;
    std::thread echo([&] {
        HANDLE handles[] = {beside, ping.get()};
        for (int i = 0; i < rounds; ++i) {
            // Index 1 is ping. Any other result ends the echo early.
            if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
            SetEvent(pong.get());
        }
    });
    int answered = 0;
    for (int i = 0; i < rounds; ++i) {
        // The next ping is sent only after the pong has been taken, so two signals never merge
        // into one and every round is counted.
        SetEvent(ping.get());
        answered += WaitForSingleObject(pong.get(), INFINITE) == WAIT_OBJECT_0;
    }
    echo.join();
    EXPECT_EQ(answered, rounds);
    // Each wait consumed exactly its own signal.
    EXPECT_EQ(WaitForSingleObject(ping.get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(pong.get(), 0), WAIT_TIMEOUT);
}

TEST(Wait, WakesAreNeverLostBetweenThreads) {
    // Manual-reset and never set, so the echo can be woken only by ping.
    auto idle = makeEvent(true, false);
    expectNoWakeLost(idle.get());
}

TEST(Wait, TimeOutOnTheRealClock) {
    auto event = makeEvent(false, false);
    EXPECT_EQ(WaitForSingleObject(event.get(), 1), WAIT_TIMEOUT);
    // The same handle may appear twice in a wait for any.
    HANDLE handles[] = {event.get(), event.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 2), WAIT_TIMEOUT);
    // The waits that timed out left nothing behind, so a signal set afterwards is found at once.
    SetEvent(event.get());
    EXPECT_EQ(WaitForSingleObject(event.get(), 1), WAIT_OBJECT_0);
}

// A socket pair, one end watched by a descriptor object behind a handle, the other end the peer
// that sends to it.
class WatchedSocket {
public:
    WatchedSocket() {
        // SOCK_SEQPACKET is connected and keeps each message whole; once the peer has closed, a
        // read gives zero bytes.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, m_ends), 0);
        watch(m_ends[0]);
        m_handle.reset(platform::kernel::makeHandle(m_object));
    }
    ~WatchedSocket() {
        // The object stops watching before the descriptor is closed, because the system may give
        // the same number to another file afterwards.
        watch(-1);
        for (int end : m_ends)
            if (end >= 0) ::close(end);
    }
    WatchedSocket(const WatchedSocket&) = delete;
    WatchedSocket& operator=(const WatchedSocket&) = delete;

    HANDLE handle() const { return m_handle.get(); }
    void watch(int descriptor) {
        // setDescriptorLocked expects its caller to hold the wait lock, so that a waiter does not
        // examine the object halfway through the change. A descriptor of -1 means watch nothing.
        std::lock_guard lock(platform::kernel::waitLock());
        m_object->setDescriptorLocked(descriptor);
    }
    int watchedEnd() const { return m_ends[0]; }
    void send() { EXPECT_EQ(::send(m_ends[1], "x", 1, 0), 1); }
    std::string receive() {
        char buffer[8];
        // Never blocks. The result is (none) when the read fails, as with no input, and an empty
        // string when the peer has hung up.
        const ssize_t got = ::recv(m_ends[0], buffer, sizeof buffer, MSG_DONTWAIT);
        return got < 0 ? "(none)" : std::string(buffer, static_cast<std::size_t>(got));
    }
    void hangUp() {
        ::close(m_ends[1]);
        // Keeps the destructor from closing the same number a second time.
        m_ends[1] = -1;
    }

private:
    int m_ends[2] = {-1, -1};
    std::shared_ptr<platform::kernel::DescriptorWaitable> m_object =
        std::make_shared<platform::kernel::DescriptorWaitable>();
    UniqueHandle<> m_handle;
};

TEST(DescriptorWait, IsSignalledWhileInputWaitsOrThePeerHasHungUp) {
    WatchedSocket socket;
    EXPECT_EQ(WaitForSingleObject(socket.handle(), 0), WAIT_TIMEOUT);
    socket.send();
    // Level-triggered: the wait takes nothing, the read does.
    EXPECT_EQ(WaitForSingleObject(socket.handle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(socket.handle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(socket.receive(), "x");
    EXPECT_EQ(WaitForSingleObject(socket.handle(), 0), WAIT_TIMEOUT);
    socket.hangUp();
    // A hang-up signals the object although no data waits, so a thread learns of it by reading the
    // empty string.
    EXPECT_EQ(WaitForSingleObject(socket.handle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(socket.receive(), "");
    // Without a descriptor it is never signalled.
    socket.watch(-1);
    EXPECT_EQ(WaitForSingleObject(socket.handle(), 0), WAIT_TIMEOUT);
}

TEST(DescriptorWait, InputEndsTheSleepOfAThreadThatAlsoWaitsOnAnEvent) {
    // The manual clock tells when the waiter sleeps; its time never runs out here.
    platform::kernel::ManualClockScope clock;
    WatchedSocket socket;
    auto event = makeEvent(false, false);
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] {
        HANDLE handles[] = {event.get(), socket.handle()};
        result = WaitForMultipleObjects(2, handles, FALSE, 60000);
    });
    // Ensures that the input arrives while the waiter sleeps, so that the input itself has to end
    // the sleep.
    clock.awaitSleepers(1);
    socket.send();
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 1);
}

TEST(DescriptorWait, AnEventSetOnAnotherThreadWakesAThreadThatWatchesADescriptor) {
    platform::kernel::ManualClockScope clock;
    WatchedSocket socket;
    auto event = makeEvent(false, false);
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] {
        // The descriptor comes first and the event second, so the expected result is index 1, the
        // event.
        HANDLE handles[] = {socket.handle(), event.get()};
        result = WaitForMultipleObjects(2, handles, FALSE, 60000);
    });
    clock.awaitSleepers(1);
    SetEvent(event.get());
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 1);
}

TEST(DescriptorWait, TimeOutsRunOnTheClockSource) {
    WatchedSocket socket;
    EXPECT_EQ(WaitForSingleObject(socket.handle(), 2), WAIT_TIMEOUT);
    expectTimeOutOnTheManualClock(socket.handle());
}

TEST(DescriptorWait, ADescriptorGivenWhileAThreadWaitsIsWatchedFromThen) {
    platform::kernel::ManualClockScope clock;
    WatchedSocket socket;
    socket.watch(-1);
    // Input is already waiting while nothing is watched, so the waiter must stay asleep. Giving
    // the descriptor later has to wake the waiter and make it look again, as no further input will
    // arrive.
    socket.send();
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForSingleObject(socket.handle(), 60000); });
    clock.awaitSleepers(1);
    EXPECT_EQ(result.load(), 0xDEADu);
    socket.watch(socket.watchedEnd());
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

TEST(DescriptorWait, WakesAreNeverLostToAThreadThatWatchesADescriptor) {
    // The echo sleeps in poll on a quiet socket.
    WatchedSocket quiet;
    expectNoWakeLost(quiet.handle());
}

TEST(Threads, HandleIsSignalledWhenTheThreadEndsAndKeepsItsExitCode) {
    auto gate = makeEvent(true, false);
    DWORD id = 0;
    // The gate holds the thread until the checks on the running state are done. Its handle is
    // passed as the argument and must stay open until the thread has ended.
    UniqueHandle<> thread(CreateThread(
        nullptr, 0, [](LPVOID gate) -> DWORD {
            WaitForSingleObject(static_cast<HANDLE>(gate), INFINITE);
            return 17;
        },
        gate.get(), 0, &id));
    ASSERT_TRUE(thread);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    // While the thread runs, its exit code reads STILL_ACTIVE and its handle is not signalled.
    // Once it returns, the code is 17, and the handle can still be asked for it.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_TIMEOUT);
    SetEvent(gate.get());
    EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, 17u);
}

TEST(Threads, PrioritiesAreKept) {
    // The Ce calls accept 249 and refuse 256.
    EXPECT_TRUE(CeSetThreadPriority(GetCurrentThread(), 249));
    EXPECT_EQ(CeGetThreadPriority(GetCurrentThread()), 249);
    EXPECT_FALSE(CeSetThreadPriority(GetCurrentThread(), 256));
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    // The priority belongs to the test's own thread, which goes on to run later tests, so it is
    // put back.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// Only the thread that asks is deferred; it still waits and is woken as any other.
TEST(Threads, AThreadDeferredWhenWokenStillTakesWhatItIsSent) {
    auto request = makeEvent(false, false);
    auto taken = makeEvent(false, false);
    int policy = -1;
    int mainPolicy = -1;
    std::thread display([&] {
        EXPECT_TRUE(platform::kernel::deferWhenWoken());
        // An argument of 0 asks for the calling thread, so the policy has to be read on the thread
        // that was deferred. The main thread reads its own later and must still have the ordinary
        // one.
        policy = sched_getscheduler(0);
        EXPECT_EQ(WaitForSingleObject(request.get(), INFINITE), WAIT_OBJECT_0);
        SetEvent(taken.get());
    });
    SetEvent(request.get());
    EXPECT_EQ(WaitForSingleObject(taken.get(), INFINITE), WAIT_OBJECT_0);
    display.join();
    mainPolicy = sched_getscheduler(0);
    EXPECT_EQ(policy, SCHED_BATCH);
    EXPECT_EQ(mainPolicy, SCHED_OTHER);
}

// A thread finds the handles it uses again without the shared table; a handle closed meanwhile on
// another thread must be refused there all the same (its event lives on through a second
// handle), and one opened meanwhile found.
TEST(Handles, AThreadThatUsedAHandleSeesItClosedAndFindsNewOnes) {
    // Two handles to one named event. Closing the first leaves the object alive through the
    // second, so a refusal below can come only from the handle and not from a dead object.
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, L"Handles.ClosedOnAnotherThread");
    UniqueHandle<> kept(CreateEventW(nullptr, TRUE, FALSE, L"Handles.ClosedOnAnotherThread"));
    auto used = makeEvent(false, false);
    auto closedNow = makeEvent(false, false);
    auto checked = makeEvent(false, false);
    HANDLE fresh = nullptr;
    std::thread user([&] {
        // This first use lets the thread remember the handle, which is what the later refusal has
        // to overcome.
        EXPECT_TRUE(SetEvent(closed));
        EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_OBJECT_0);
        SetEvent(used.get());
        WaitForSingleObject(closedNow.get(), INFINITE);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetEvent(closed));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_TRUE(SetEvent(fresh));
        SetEvent(checked.get());
    });
    WaitForSingleObject(used.get(), INFINITE);
    EXPECT_TRUE(CloseHandle(closed));
    UniqueHandle<> made(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Written before closedNow is set and read by the other thread only after its wait on
    // closedNow, so the plain variable needs no lock.
    fresh = made.get();
    SetEvent(closedNow.get());
    WaitForSingleObject(checked.get(), INFINITE);
    user.join();
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
    // Still signalled from the set made through the closed handle, which shows that the event
    // outlived that handle.
    EXPECT_EQ(WaitForSingleObject(kept.get(), 0), WAIT_OBJECT_0);
}

TEST(Handles, CloseReleasesAndRefusesUnknownHandles) {
    // The count covers the whole process, so the test compares with the count at its start and not
    // with a fixed number.
    std::size_t before = platform::kernel::openHandleCount();
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(platform::kernel::openHandleCount(), before + 1);
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_EQ(platform::kernel::openHandleCount(), before);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Threads make, use and close handles of their own at once: every handle reaches its own object
// until it is closed, and is refused after, in whichever part of the table it lies.
TEST(Handles, HandlesOfManyThreadsAtOnceEachReachTheirOwnObjectUntilClosed) {
    const std::size_t before = platform::kernel::openHandleCount();
    constexpr int threadCount = 8;
    constexpr int handlesEach = 64;
    // The threads count their failures, and the total is checked once after they have been joined.
    std::atomic<int> wrong{0};
    // Has its full size before the threads start, and each thread fills only its own entry, so no
    // lock is needed.
    std::vector<std::vector<HANDLE>> closed(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::vector<HANDLE> events;
            for (int n = 0; n < handlesEach; ++n) events.push_back(CreateEventW(nullptr, TRUE, n % 2 == 1, nullptr));
            // Each event's state is its own: odd ones signalled, even ones not.
            for (int n = 0; n < handlesEach; ++n) {
                // Neighbouring handles have opposite states, so a lookup that reached the object
                // next to the right one would be noticed.
                const DWORD expected = n % 2 == 1 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
                if (WaitForSingleObject(events[n], 0) != expected) ++wrong;
            }
            for (HANDLE event : events) {
                if (!CloseHandle(event)) ++wrong;
            }
            closed[t] = std::move(events);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(platform::kernel::openHandleCount(), before);
    // All the closed values are tried again once the threads are done and no new handles are being
    // made, so none can have come back into use.
    for (const auto& events : closed) {
        for (HANDLE event : events) {
            EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
            EXPECT_FALSE(CloseHandle(event));
        }
    }
}

TEST(CriticalSection, IsReentrant) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    std::atomic<bool> otherGotIt{false};
    // The attempt must come from another thread, as the owner would simply enter again. Trying
    // does not block, so the join returns although the section is held.
    std::thread other([&] { otherGotIt = TryEnterCriticalSection(&section) != FALSE; });
    other.join();
    EXPECT_FALSE(otherGotIt);
    // Two entries need two leaves before the section is free and can be deleted.
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}

}  // namespace
