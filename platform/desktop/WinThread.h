#pragma once
// The class library's user-interface thread: a thread with a message queue of its own that runs
// InitInstance, then a message loop handing every thread message to OnThreadMessage (window
// messages go to their windows), and ExitInstance once the loop has seen WM_QUIT. The tool's
// operations and its event log are such threads.
//
// Ownership: the owner creates the object, starts the thread with CreateThread, ends it (a quit
// message, or whatever message the class reads as its end) and joins it before the object goes.
// Nothing deletes itself. The most derived class ends and joins the thread in its destructor at
// the latest (EndThread), since the thread calls its virtual functions until the loop ends.

#include "platform/kernel/UniqueHandle.h"
#include "platform/kernel/WinTypes.h"
#include "platform/user/Messages.h"

class CWinThread {
public:
    CWinThread() = default;
    // Joins a thread still running (its virtual functions are those of this base by then).
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread and returns once InitInstance has returned, so that thread messages can
    // be posted at once. The thread runs nothing of its class before the object holds its handle
    // and id, so it can post to itself from the first line of InitInstance. False when no thread
    // could be started; a thread whose InitInstance fails runs ExitInstance and ends on its own.
    bool CreateThread();

    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) const;
    // Asks the loop to end with the exit code (a WM_QUIT thread message).
    BOOL PostQuit(int exitCode = 0) const;
    // Waits until the thread has ended and returns its exit code; the handle is kept. The
    // thread itself cannot join itself (0 at once).
    DWORD Join();
    // PostQuit, then Join.
    DWORD EndThread(int exitCode = 0);
    // Join for a window thread: messages sent to the calling thread are served while it waits,
    // so a thread that is blocked sending to the caller can still end.
    DWORD JoinServingSentMessages();

    bool IsStarted() const { return static_cast<bool>(m_thread); }
    bool HasEnded() const;
    DWORD GetThreadId() const { return m_threadId; }
    HANDLE GetThreadHandle() const { return m_thread.get(); }

protected:
    // On the thread, before the loop; FALSE ends the thread (after ExitInstance).
    virtual BOOL InitInstance() { return TRUE; }
    // On the thread, after the loop; the result is the thread's exit code.
    virtual int ExitInstance() { return m_exitCode; }
    // On the thread, for each thread message other than WM_QUIT.
    virtual void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
    // The message loop; ends at WM_QUIT and returns its code.
    virtual int Run();

    // The exit code the loop ended with.
    int m_exitCode = 0;

private:
    static constexpr DWORD postedMessageBackoffMs = 5;
    static DWORD ThreadMain(LPVOID self);

    platform::UniqueHandle<> m_thread;
    platform::UniqueHandle<> m_started;
    // Set once the creator has stored the thread's handle and id.
    platform::UniqueHandle<> m_known;
    DWORD m_threadId = 0;
};
