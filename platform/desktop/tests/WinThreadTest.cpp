#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/desktop/WinThread.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/UniqueHandle.h"
#include "platform/user/Windows.h"

namespace {

// Records what reaches it; message 1 answers by ending the loop with the code in wParam.
class RecordingThread final : public CWinThread {
public:
    explicit RecordingThread(BOOL initResult = TRUE) : m_initResult(initResult) {}
    ~RecordingThread() override { EndThread(); }

    std::vector<std::pair<UINT, WPARAM>> received;  // read after the thread has ended
    std::atomic<int> exitCalls{0};
    DWORD initThread = 0;

protected:
    BOOL InitInstance() override {
        initThread = GetCurrentThreadId();
        return m_initResult;
    }
    int ExitInstance() override {
        ++exitCalls;
        return CWinThread::ExitInstance() + 100;
    }
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM) override {
        received.emplace_back(message, wParam);
        if (message == WM_USER + 1) {
            PostQuitMessage(static_cast<int>(wParam));
        }
    }

private:
    BOOL m_initResult;
};

TEST(WinThread, ThreadMessagesArriveInOrderUntilTheLoopEnds) {
    RecordingThread thread;
    ASSERT_TRUE(thread.CreateThread());
    EXPECT_NE(thread.initThread, GetCurrentThreadId());
    EXPECT_EQ(thread.initThread, thread.GetThreadId());
    EXPECT_TRUE(thread.PostThreadMessage(WM_USER + 7, 1, 0));
    EXPECT_TRUE(thread.PostThreadMessage(WM_USER + 8, 2, 0));
    EXPECT_TRUE(thread.PostThreadMessage(WM_USER + 1, 5, 0));
    EXPECT_EQ(thread.Join(), 105u);  // the loop's code through ExitInstance
    EXPECT_TRUE(thread.HasEnded());
    EXPECT_EQ(thread.exitCalls, 1);
    EXPECT_EQ(thread.received, (std::vector<std::pair<UINT, WPARAM>>{
                                   {WM_USER + 7, 1}, {WM_USER + 8, 2}, {WM_USER + 1, 5}}));
    // A thread that has ended takes no more messages.
    EXPECT_FALSE(thread.PostThreadMessage(WM_USER + 7, 0, 0));
}

// What a thread finds out about itself on the first line of InitInstance, and whether a message
// it posts to itself there reaches its loop.
class SelfPostingThread final : public CWinThread {
public:
    ~SelfPostingThread() override { EndThread(); }

    bool knewItsHandle = false;
    bool knewItsId = false;
    bool posted = false;
    std::atomic<bool> served{false};

protected:
    BOOL InitInstance() override {
        knewItsHandle = IsStarted();
        knewItsId = GetThreadId() == GetCurrentThreadId();
        posted = PostThreadMessage(WM_USER + 4, 0, 0);
        return TRUE;
    }
    void OnThreadMessage(UINT message, WPARAM, LPARAM) override {
        if (message == WM_USER + 4) served = true;
    }
};

// A thread may post to itself (from InitInstance, or from its window's procedure serving a message
// sent from elsewhere) before its creator has the processor back. Whether the creator gets there
// first is up to the scheduler, so one start shows little: the thread starts many times over.
TEST(WinThread, AThreadKnowsItselfFromTheFirstLineOfInitInstance) {
    for (int start = 0; start < 1000; ++start) {
        SCOPED_TRACE(start);
        SelfPostingThread thread;
        ASSERT_TRUE(thread.CreateThread());
        ASSERT_TRUE(thread.knewItsHandle);
        ASSERT_TRUE(thread.knewItsId);
        ASSERT_TRUE(thread.posted);
        thread.EndThread();
        ASSERT_TRUE(thread.served);
    }
}

TEST(WinThread, AQuitPostedFromOutsideEndsTheLoop) {
    RecordingThread thread;
    ASSERT_TRUE(thread.CreateThread());
    EXPECT_FALSE(thread.HasEnded());
    EXPECT_EQ(thread.EndThread(3), 103u);
    EXPECT_TRUE(thread.received.empty());
}

TEST(WinThread, AFailedInitInstanceRunsExitInstanceAndEnds) {
    RecordingThread thread(FALSE);
    ASSERT_TRUE(thread.CreateThread());
    EXPECT_EQ(thread.Join(), 100u);
    EXPECT_EQ(thread.exitCalls, 1);
}

TEST(WinThread, WindowMessagesGoToTheirWindows) {
    static std::atomic<int> windowCalls;
    windowCalls = 0;  // also when the test is repeated in one process
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER + 3) {
            ++windowCalls;
            PostQuitMessage(0);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.lpszClassName = L"WinThreadTestWindow";
    ASSERT_NE(RegisterClassW(&windowClass), 0);

    // The window belongs to the thread that creates it: InitInstance here.
    class WindowThread final : public CWinThread {
    public:
        ~WindowThread() override { EndThread(); }
        HWND window = nullptr;

    protected:
        BOOL InitInstance() override {
            window = CreateWindowExW(0, L"WinThreadTestWindow", L"", 0, 0, 0, 1, 1, nullptr, nullptr,
                                     nullptr, nullptr);
            return window != nullptr;
        }
        int ExitInstance() override {
            DestroyWindow(window);
            return 0;
        }
    } thread;
    ASSERT_TRUE(thread.CreateThread());
    EXPECT_TRUE(PostMessageW(thread.window, WM_USER + 3, 0, 0));
    thread.Join();
    EXPECT_EQ(windowCalls, 1);
    UnregisterClassW(L"WinThreadTestWindow", nullptr);
}

}  // namespace
