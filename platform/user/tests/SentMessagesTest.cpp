#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/Kernel.h"
#include "platform/user/SentMessages.h"

namespace {

constexpr UINT WM_ASK = WM_USER + 1;
constexpr UINT WM_ASK_BACK = WM_USER + 2;

HWND g_mainWindow = nullptr;
HWND g_otherWindow = nullptr;
std::atomic<DWORD> g_servedOn{0};

// Answers WM_ASK with wParam + 1 on the window's thread; WM_ASK_BACK first sends WM_ASK to the
// other thread's window, so two threads send to each other.
LRESULT CALLBACK_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ASK) {
        g_servedOn = GetCurrentThreadId();
        return static_cast<LRESULT>(wParam + 1);
    }
    if (message == WM_ASK_BACK) {
        HWND other = window == g_mainWindow ? g_otherWindow : g_mainWindow;
        return SendMessageW(other, WM_ASK, wParam, 0) * 10;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerClass(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = name;
    return RegisterClassW(&windowClass) != 0;
}

void registerClass() {
    static const bool done = registerClass(L"SentMessagesTest", &CALLBACK_proc);
    ASSERT_TRUE(done);
}

HWND makeWindow() {
    return CreateWindowExW(0, L"SentMessagesTest", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

// A thread with windows (made there by `make`) that pumps messages until asked to quit.
class PumpThread {
public:
    explicit PumpThread(HWND (*make)() = &makeWindow, int windows = 1) {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this, ready, make, windows] {
            m_id = GetCurrentThreadId();
            for (int n = 0; n < windows; ++n) m_windows.push_back(make());
            SetEvent(ready);
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
            for (HWND window : m_windows) DestroyWindow(window);
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    ~PumpThread() {
        PostThreadMessageW(m_id, WM_QUIT, 0, 0);
        m_thread.join();
    }
    DWORD id() const { return m_id; }
    HWND window(int n = 0) const { return m_windows[n]; }

private:
    std::thread m_thread;
    DWORD m_id = 0;
    std::vector<HWND> m_windows;
};

}  // namespace

TEST(SentMessages, AMessageSentToAnotherThreadRunsThereAndReturnsItsResult) {
    registerClass();
    PumpThread other;
    g_otherWindow = other.window();
    EXPECT_EQ(SendMessageW(g_otherWindow, WM_ASK, 41, 0), 42);
    EXPECT_EQ(g_servedOn.load(), other.id());
}

TEST(SentMessages, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    registerClass();
    g_mainWindow = makeWindow();
    PumpThread other;
    g_otherWindow = other.window();
    // The other thread's procedure sends back to this thread while this one waits in its send.
    EXPECT_EQ(SendMessageW(g_otherWindow, WM_ASK_BACK, 4, 0), 50);
    EXPECT_EQ(g_servedOn.load(), GetCurrentThreadId());
    DestroyWindow(g_mainWindow);
}

TEST(SentMessages, ASendToAMissingWindowFailsWithZero) {
    EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0x7777), WM_ASK, 1, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(SentMessages, EnumWindowsListsTheProcesssWindows) {
    registerClass();
    HWND window = makeWindow();
    bool found = false;
    struct Search {
        HWND wanted;
        bool* found;
    } search{window, &found};
    EnumWindows(
        [](HWND w, LPARAM p) {
            auto* s = reinterpret_cast<Search*>(p);
            if (w == s->wanted) *s->found = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    EXPECT_TRUE(found);
    DestroyWindow(window);
}

namespace {

constexpr UINT WM_HEAR = WM_USER + 3;

// Each window notes, on its own thread, that it heard the broadcast; the window given in the
// message's wParam is destroyed by the first that hears it.
struct Heard {
    std::mutex mutex;
    std::vector<std::pair<HWND, DWORD>> windows;
};
Heard g_heard;

LRESULT CALLBACK_hear(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HEAR) {
        {
            std::lock_guard lock(g_heard.mutex);
            g_heard.windows.emplace_back(window, GetCurrentThreadId());
        }
        if (auto doomed = reinterpret_cast<HWND>(wParam); doomed && IsWindow(doomed)) DestroyWindow(doomed);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeHearingWindow() {
    static const bool registered = registerClass(L"SentMessagesHearing", &CALLBACK_hear);
    EXPECT_TRUE(registered);
    return CreateWindowExW(0, L"SentMessagesHearing", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// A broadcast reaches each window once, on its own thread, in the order given, whether the window
// is the sender's, another thread's among others of that thread, or one that is gone; a window
// that an earlier one destroyed hears nothing.
TEST(SentMessages, AMessageSentToEachWindowReachesThemInTurnOnTheirThreads) {
    PumpThread other(&makeHearingWindow, 4);
    HWND own1 = makeHearingWindow();
    HWND own2 = makeHearingWindow();
    const auto missing = reinterpret_cast<HWND>(0x7777);
    const std::vector<HWND> windows{other.window(0), other.window(1), own1, other.window(2), missing,
                                    own2, other.window(3)};
    const DWORD self = GetCurrentThreadId();

    g_heard.windows.clear();
    platform::user::sendMessageToEach(windows, WM_HEAR, 0, 0, INFINITE, nullptr);
    const std::vector<std::pair<HWND, DWORD>> all{{other.window(0), other.id()}, {other.window(1), other.id()},
                                                  {own1, self}, {other.window(2), other.id()},
                                                  {own2, self}, {other.window(3), other.id()}};
    EXPECT_EQ(g_heard.windows, all);

    // The first window destroys the second, queued beside it for the same thread.
    g_heard.windows.clear();
    platform::user::sendMessageToEach({other.window(0), other.window(1), other.window(2)}, WM_HEAR,
                                      reinterpret_cast<WPARAM>(other.window(1)), 0, INFINITE, nullptr);
    const std::vector<std::pair<HWND, DWORD>> survivors{{other.window(0), other.id()}, {other.window(2), other.id()}};
    EXPECT_EQ(g_heard.windows, survivors);
    DestroyWindow(own1);
    DestroyWindow(own2);
}
