#pragma once
// The event-log thread: it owns the log file "ostrel.log" in the current directory and writes
// every text it is handed, so that no other thread touches the file. Texts arrive as thread
// messages carrying system strings, which the thread frees after writing. The file is appended
// to, held without sharing while the thread runs, and flushed after every entry; a line feed in
// a text becomes CR LF in the file.

#include <string>

#include "platform/kernel/UniqueHandle.h"
#include "platform/kernel/WinTypes.h"

class CEventLogger {
public:
    // The thread message: wParam 1 writes the text in lParam (a system string), 0 ends the
    // thread, anything else is ignored.
    static constexpr UINT WM_LOG_LINE = 1063;
    static constexpr WPARAM logWrite = 1;
    static constexpr WPARAM logEnd = 0;

    // Starts the thread, which opens the file; IsRunning tells whether it started.
    CEventLogger();
    // Ends the thread as Stop does.
    ~CEventLogger();
    CEventLogger(const CEventLogger&) = delete;
    CEventLogger& operator=(const CEventLogger&) = delete;

    bool IsRunning() const { return static_cast<bool>(m_thread); }
    DWORD GetThreadId() const { return m_threadId; }
    // The file the thread writes: the current directory at the start, then "\ostrel.log".
    const std::wstring& GetPath() const { return m_path; }

    // Hands a text to the thread; when it does not run the text is dropped here. False then.
    bool Post(const std::wstring& text) const;
    // Ends the thread and waits for it without time-out.
    void Stop();

private:
    static DWORD ThreadMain(LPVOID self);
    void InitInstance();
    void ExitInstance();
    void Write(const wchar_t* text, UINT length);

    platform::UniqueHandle<> m_thread;
    DWORD m_threadId = 0;
    platform::UniqueHandle<> m_started;
    std::wstring m_path;
    // Touched only by the thread.
    platform::UniqueHandle<> m_file;
};
