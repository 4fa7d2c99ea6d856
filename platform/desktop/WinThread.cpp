#include "platform/desktop/WinThread.h"

#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "platform/user/ThreadQueue.h"

CWinThread::~CWinThread() {
    if (m_thread && !HasEnded()) {
        EndThread();
    }
}

bool CWinThread::CreateThread() {
    if (m_thread) {
        return false;
    }
    m_started.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_known.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_thread.reset(::CreateThread(nullptr, 0, &CWinThread::ThreadMain, this, 0, &m_threadId));
    if (!m_thread) {
        return false;
    }
    SetEvent(m_known.get());
    WaitForSingleObject(m_started.get(), INFINITE);
    return true;
}

DWORD CWinThread::ThreadMain(LPVOID parameter) {
    auto* self = static_cast<CWinThread*>(parameter);
    // The thread runs on its own from here, while its creator may not have been given the
    // processor back yet: until the creator holds the handle and the id, a post to this thread
    // (from its InitInstance, or from a window of it serving a message sent from elsewhere)
    // would find neither and be lost.
    WaitForSingleObject(self->m_known.get(), INFINITE);
    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
    const BOOL initialised = self->InitInstance();
    SetEvent(self->m_started.get());
    if (initialised) {
        self->m_exitCode = self->Run();
    }
    const DWORD exitCode = static_cast<DWORD>(self->ExitInstance());
    platform::user::ThreadQueue::releaseCurrent();
    return exitCode;
}

int CWinThread::Run() {
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            return static_cast<int>(message.wParam);
        }
        if (got < 0) {
            return -1;
        }
        if (message.hwnd == nullptr) {
            OnThreadMessage(message.message, message.wParam, message.lParam);
        } else {
            DispatchMessageW(&message);
        }
    }
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_thread ? PostThreadMessageW(m_threadId, message, wParam, lParam) : FALSE;
}

BOOL CWinThread::PostQuit(int exitCode) const {
    return PostThreadMessage(WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

bool CWinThread::HasEnded() const {
    return !m_thread || WaitForSingleObject(m_thread.get(), 0) == WAIT_OBJECT_0;
}

DWORD CWinThread::Join() {
    if (!m_thread || GetCurrentThreadId() == m_threadId) {
        return 0;
    }
    WaitForSingleObject(m_thread.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeThread(m_thread.get(), &code);
    return code;
}

DWORD CWinThread::JoinServingSentMessages() {
    if (!m_thread || GetCurrentThreadId() == m_threadId) {
        return 0;
    }
    HANDLE handle = m_thread.get();
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0) {
            break;
        }
        if (result != WAIT_OBJECT_0 + 1) {
            WaitForSingleObject(handle, INFINITE);
            break;
        }
        // The wait serves sent messages; it returns because posted ones are waiting, which stay
        // for the caller's loop. Waiting a little keeps this from spinning on them.
        if (WaitForSingleObject(handle, postedMessageBackoffMs) == WAIT_OBJECT_0) {
            break;
        }
    }
    DWORD code = 0;
    GetExitCodeThread(handle, &code);
    return code;
}

DWORD CWinThread::EndThread(int exitCode) {
    PostQuit(exitCode);
    return Join();
}
