/*
 * Checks message queues that belong to threads: the order of posted messages, quitting, filters,
 * waits on handles together with the queue, timers and idleness. Where one thread must feed or
 * wake another, Receiver or a waiter thread supplies the second queue. The timer and timeout tests
 * run on a ManualClockScope, so a due time is reached by advancing the clock and not by sleeping.
 * What a helper thread writes to plain variables is read only after it is joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/Kernel.h"
#include "platform/user/Messages.h"
#include "platform/user/ThreadQueue.h"

namespace {

using namespace platform::kernel;
using platform::UniqueHandle;

// The test thread keeps its queue from test to test: start each test with an empty one.
class ThreadMessages : public testing::Test {
protected:
    void SetUp() override { drain(); }
    void TearDown() override { drain(); }
    // Peeking takes WM_QUIT like any other message, so a quit left over by a test does not end the
    // loop early.
    static void drain() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

// A thread that owns a queue and reports every message it gets until WM_QUIT.
class Receiver {
public:
    // Returns only once the thread has its queue and m_id is set, so a caller can post to id() at
    // once; a post to a thread without a queue fails.
    Receiver() {
        m_ready.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // Started in the body because the thread writes m_id, m_received and m_quitCode, which are
        // declared after m_thread and must be initialized first.
        m_thread = std::thread([this] {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
            m_id = GetCurrentThreadId();
            SetEvent(m_ready.get());
            // GetMessageW returns 0 for WM_QUIT but still fills m, so the quit is not among the
            // received messages and its wParam is the exit code.
            while (GetMessageW(&m, nullptr, 0, 0)) {
                m_received.push_back(m);
            }
            m_quitCode = static_cast<int>(m.wParam);
        });
        WaitForSingleObject(m_ready.get(), INFINITE);
    }
    // Posts no WM_QUIT itself: unless the test has posted one, this join never returns.
    ~Receiver() {
        if (m_thread.joinable()) join();
    }
    DWORD id() const { return m_id; }
    void join() { m_thread.join(); }
    // Has no lock: read it, like quitCode(), only after join().
    const std::vector<MSG>& received() const { return m_received; }
    int quitCode() const { return m_quitCode; }

private:
    UniqueHandle<> m_ready;
    std::thread m_thread;
    std::atomic<DWORD> m_id{0};
    std::vector<MSG> m_received;
    int m_quitCode = -1;
};

// Message 5, for example, is WM_USER + 5 with wParam 5 and lParam -5, which shows that lParam
// keeps its sign.
TEST_F(ThreadMessages, PostedMessagesArriveInOrderAndQuitEndsTheLoop) {
    Receiver receiver;
    for (UINT i = 0; i < 100; ++i) {
        ASSERT_TRUE(PostThreadMessageW(receiver.id(), WM_USER + i, i, -static_cast<LPARAM>(i)));
    }
    ASSERT_TRUE(PostThreadMessageW(receiver.id(), WM_QUIT, 7, 0));
    receiver.join();
    ASSERT_EQ(receiver.received().size(), 100u);
    for (UINT i = 0; i < 100; ++i) {
        EXPECT_EQ(receiver.received()[i].message, WM_USER + i);
        EXPECT_EQ(receiver.received()[i].wParam, i);
        EXPECT_EQ(receiver.received()[i].lParam, -static_cast<LPARAM>(i));
        EXPECT_EQ(receiver.received()[i].hwnd, nullptr);
    }
    EXPECT_EQ(receiver.quitCode(), 7);
}

TEST_F(ThreadMessages, PostingToAThreadWithoutQueueFails) {
    DWORD id = 0;
    std::thread plain([&] { id = GetCurrentThreadId(); });
    plain.join();
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    DWORD ended = 0;
    {
        Receiver receiver;
        ended = receiver.id();
        // Has to come before the end of the block, where ~Receiver joins. The thread had a queue,
        // but once it has ended a post to it fails too.
        PostThreadMessageW(ended, WM_QUIT, 0, 0);
    }
    EXPECT_FALSE(PostThreadMessageW(ended, WM_USER, 0, 0));
}

// A quit asked for by PostQuitMessage is held back until no posted message is left, so the WM_USER
// + 1 posted later comes first. The last peek shows that the quit is given out once.
TEST_F(ThreadMessages, QuitComesAfterThePostedMessages) {
    PostQuitMessage(3);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(ThreadMessages, PeekHonoursRemoveAndTheRangeFilter) {
    PostMessageW(nullptr, WM_USER + 1, 1, 0);
    PostMessageW(nullptr, WM_USER + 5, 5, 0);
    MSG m;
    // The filter passes over WM_USER + 1, though it is first in the queue. PM_NOREMOVE leaves the
    // match in place, so the next peek finds it again.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 9, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 5);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 5);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE));
    // The window value -1 asks for messages that belong to no window, as those posted to a null
    // window do.
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(ThreadMessages, WaitAnswersTheLowestSignalledHandleThenTheQueue) {
    UniqueHandle<> event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    HANDLE handles[] = {event.get()};
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, handles, 0, QS_ALLINPUT, 0), WAIT_TIMEOUT);

    // Posted before the event is set, so the handle wins by its index and not by coming first. The
    // queue's index is the number of handles, here 1.
    PostMessageW(nullptr, WM_USER, 0, 0);
    SetEvent(event.get());
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, handles, INFINITE, QS_ALLINPUT, 0), WAIT_OBJECT_0);
    // The auto-reset event was consumed; the message still waits.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, handles, INFINITE, QS_ALLINPUT, 0), WAIT_OBJECT_0 + 1);
    drain();
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, handles, 0, QS_ALLINPUT, 0), WAIT_TIMEOUT);

    HANDLE bad[] = {reinterpret_cast<HANDLE>(0x1234)};
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, bad, 0, QS_ALLINPUT, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ThreadMessages, APostFromAnotherThreadWakesAWaitingThread) {
    UniqueHandle<> never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle<> waiting(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<DWORD> waiterId{0};
    DWORD result = 0;
    std::thread waiter([&] {
        MSG m;
        // Makes the queue before the id is handed out; otherwise the post below could fail and the
        // wait would never end.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        waiterId = GetCurrentThreadId();
        SetEvent(waiting.get());
        HANDLE handles[] = {never.get()};
        result = MsgWaitForMultipleObjectsEx(1, handles, INFINITE, QS_ALLINPUT, 0);
    });
    WaitForSingleObject(waiting.get(), INFINITE);
    PostThreadMessageW(waiterId, WM_USER, 0, 0);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
}

std::vector<UINT_PTR> g_fired;
void recordTimer(HWND, UINT message, UINT_PTR id, DWORD) {
    if (message == WM_TIMER) g_fired.push_back(id);
}

// Counted from SetTimer, 999 ms is one short of the period, and 5999 ms is past the due times
// 1000, 2000, 3000, 4000 and 5000.
TEST_F(ThreadMessages, ThreadTimersFireOnceWhenDueAndStopWhenKilled) {
    ManualClockScope clock(1000);
    UINT_PTR id = SetTimer(nullptr, 0, 1000, nullptr);
    ASSERT_NE(id, 0u);
    MSG m;
    clock.advance(999);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    clock.advance(5000);  // due five times over: one WM_TIMER
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, id);
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    clock.advance(1000);
    // The due WM_TIMER is left in place here, so KillTimer has to take it back as well.
    EXPECT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(KillTimer(nullptr, id));
}

TEST_F(ThreadMessages, PostedMessagesComeBeforeATimerThatIsDue) {
    ManualClockScope clock;
    UINT_PTR id = SetTimer(nullptr, 0, 10, nullptr);
    clock.advance(10);
    // Posted after the timer fell due and still taken first: WM_TIMER is given out only when no
    // posted message is left.
    PostMessageW(nullptr, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    KillTimer(nullptr, id);
}

TEST_F(ThreadMessages, AWaitingThreadWakesWhenItsTimerFallsDue) {
    ManualClockScope clock;
    g_fired.clear();
    UINT_PTR timerId = 0;
    DWORD waitResult = 0;
    std::thread waiter([&] {
        timerId = SetTimer(nullptr, 0, 250, recordTimer);
        // With no handles the queue has index 0, so the timer ends the wait with WAIT_OBJECT_0.
        waitResult = MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&m);
        }
        KillTimer(nullptr, timerId);
    });
    // An advance made before the timer is set would put its due time at 250 + 250 = 500 ms, which
    // the clock never reaches, and the join would hang.
    clock.awaitSleepers(1);
    clock.advance(250);
    waiter.join();
    EXPECT_EQ(waitResult, WAIT_OBJECT_0);
    EXPECT_EQ(g_fired, std::vector<UINT_PTR>{timerId});
}

TEST_F(ThreadMessages, WaitTimesOutOnTheClock) {
    ManualClockScope clock;
    DWORD result = 0;
    std::thread waiter([&] { result = MsgWaitForMultipleObjectsEx(0, nullptr, 500, QS_ALLINPUT, 0); });
    // The order matters here too: a wait begun after the advance would run out at 1000 ms, while
    // the clock stops at 500.
    clock.awaitSleepers(1);
    clock.advance(500);
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
}

TEST_F(ThreadMessages, SettingAThreadTimerAgainReplacesIt) {
    ManualClockScope clock;
    UINT_PTR id = SetTimer(nullptr, 0, 100, nullptr);
    // Starts the timer afresh with the new period: nothing comes at 100 ms, when the first setting
    // was due, and a WM_TIMER comes at 100 + 200 = 300 ms.
    EXPECT_EQ(SetTimer(nullptr, id, 300, nullptr), id);
    MSG m;
    clock.advance(100);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    clock.advance(200);
    EXPECT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    UINT_PTR other = SetTimer(nullptr, 0, 100, nullptr);
    EXPECT_NE(other, id);
    KillTimer(nullptr, id);
    KillTimer(nullptr, other);
}

}  // namespace

namespace {

// A thread that waits for its queue and an event, takes one posted message at a time slowly
// enough to be caught working, and ends on WM_QUIT.
TEST(ThreadIdle, AThreadIsIdleOnlyWhileItWaitsWithNothingToTake) {
    UniqueHandle<> event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle<> handled(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atomic<DWORD> id{0};
    // Holds the worker between waking and taking its message, so the test can look at it while the
    // message is still queued.
    std::atomic<bool> release{false};
    std::thread worker([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        id = GetCurrentThreadId();
        id.notify_all();
        const HANDLE handles[] = {event.get()};
        for (;;) {
            MsgWaitForMultipleObjectsEx(1, handles, INFINITE, QS_ALLINPUT, 0);
            while (!release) {
                std::this_thread::yield();
            }
            if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                SetEvent(handled.get());
                if (m.message == WM_QUIT) return;
            }
        }
    });
    id.wait(0);
    EXPECT_TRUE(platform::user::waitForThreadIdle(id, std::chrono::seconds(10)));

    PostThreadMessageW(id, WM_USER, 0, 0);
    EXPECT_FALSE(platform::user::waitForThreadIdle(id, std::chrono::milliseconds(50))) << "a message waits";
    release = true;
    EXPECT_EQ(WaitForSingleObject(handled.get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(platform::user::waitForThreadIdle(id, std::chrono::seconds(10)));

    // A manual-reset event stays signalled: the worker's wait returns again and again with nothing
    // to peek, so the thread is not idle until the reset.
    SetEvent(event.get());
    EXPECT_FALSE(platform::user::waitForThreadIdle(id, std::chrono::milliseconds(50))) << "an object is signalled";
    ResetEvent(event.get());
    EXPECT_TRUE(platform::user::waitForThreadIdle(id, std::chrono::seconds(10)));

    PostThreadMessageW(id, WM_QUIT, 0, 0);
    worker.join();
    EXPECT_FALSE(platform::user::waitForThreadIdle(id, std::chrono::milliseconds(10))) << "an ended thread";
}

}  // namespace
