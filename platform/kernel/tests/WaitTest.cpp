#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/Kernel.h"

namespace {

using platform::UniqueHandle;

UniqueHandle<> makeEvent(bool manual, bool initial) {
    return UniqueHandle<>(CreateEventW(nullptr, manual, initial, nullptr));
}

TEST(Wait, LowestSignalledIndexWins) {
    auto a = makeEvent(true, false);
    auto b = makeEvent(true, true);
    auto c = makeEvent(true, true);
    HANDLE handles[] = {a.get(), b.get(), c.get()};
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(a.get());
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Wait, AutoResetEventIsConsumedByTheWaitItSatisfies) {
    auto autoEvent = makeEvent(false, true);
    auto manualEvent = makeEvent(true, true);
    EXPECT_EQ(WaitForSingleObject(autoEvent.get(), 0), WAIT_OBJECT_0);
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
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Wait, BadArgumentsFail) {
    HANDLE bogus = reinterpret_cast<HANDLE>(0x1234);
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Wait, TimeOutFollowsTheManualClock) {
    platform::kernel::ManualClockScope clock;
    auto event = makeEvent(false, false);
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForSingleObject(event.get(), 1000); });
    clock.awaitSleepers(1);
    clock.advance(999);
    clock.awaitSleepers(1);
    EXPECT_EQ(result.load(), 0xDEADu);
    clock.advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

TEST(Wait, EventSetOnAnotherThreadWakesTheWaiter) {
    auto event = makeEvent(false, false);
    std::thread setter([&] { SetEvent(event.get()); });
    EXPECT_EQ(WaitForSingleObject(event.get(), INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST(Wait, WakesAreNeverLostBetweenThreads) {
    // Two threads hand a token back and forth through auto-reset events, one of them waiting on
    // several handles: a wake lost between "examine" and "sleep" would stop the exchange.
    auto ping = makeEvent(false, false);
    auto pong = makeEvent(false, false);
    auto idle = makeEvent(true, false);
    constexpr int rounds = 20000;
    std::thread echo([&] {
        HANDLE handles[] = {idle.get(), ping.get()};
        for (int i = 0; i < rounds; ++i) {
            if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
            SetEvent(pong.get());
        }
    });
    int answered = 0;
    for (int i = 0; i < rounds; ++i) {
        SetEvent(ping.get());
        answered += WaitForSingleObject(pong.get(), INFINITE) == WAIT_OBJECT_0;
    }
    echo.join();
    EXPECT_EQ(answered, rounds);
    // Each wait consumed exactly its own signal.
    EXPECT_EQ(WaitForSingleObject(ping.get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(pong.get(), 0), WAIT_TIMEOUT);
}

TEST(Wait, TimeOutOnTheRealClock) {
    auto event = makeEvent(false, false);
    EXPECT_EQ(WaitForSingleObject(event.get(), 1), WAIT_TIMEOUT);
    HANDLE handles[] = {event.get(), event.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 2), WAIT_TIMEOUT);
    SetEvent(event.get());
    EXPECT_EQ(WaitForSingleObject(event.get(), 1), WAIT_OBJECT_0);
}

TEST(Threads, HandleIsSignalledWhenTheThreadEndsAndKeepsItsExitCode) {
    auto gate = makeEvent(true, false);
    DWORD id = 0;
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
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_TIMEOUT);
    SetEvent(gate.get());
    EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, 17u);
}

TEST(Threads, PrioritiesAreKept) {
    EXPECT_TRUE(CeSetThreadPriority(GetCurrentThread(), 249));
    EXPECT_EQ(CeGetThreadPriority(GetCurrentThread()), 249);
    EXPECT_FALSE(CeSetThreadPriority(GetCurrentThread(), 256));
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

TEST(Handles, CloseReleasesAndRefusesUnknownHandles) {
    std::size_t before = platform::kernel::openHandleCount();
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(platform::kernel::openHandleCount(), before + 1);
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_EQ(platform::kernel::openHandleCount(), before);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(CriticalSection, IsReentrant) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] { otherGotIt = TryEnterCriticalSection(&section) != FALSE; });
    other.join();
    EXPECT_FALSE(otherGotIt);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}

}  // namespace
