#pragma once
// The event-log thread: it owns the log file "ostrel.log" in the current directory and writes
// every text it is handed, so that no other thread touches the file. Texts arrive as thread
// messages carrying system strings, which the thread frees after writing. The file is appended
// to, held without sharing while the thread runs, and flushed after every entry; a line feed in
// a text becomes CR LF in the file.
//
// A log that cannot be written loses its entries but not its voice: the first write that fails
// is told once (to the standard output, by the frame's teller), and a file that cannot be opened
// is there to be asked about, so that a run is not started that nothing would record.

#include <functional>
#include <mutex>
#include <string>

#include "platform/desktop/WinThread.h"
#include "platform/kernel/UniqueHandle.h"

class CEventLogger : public CWinThread {
public:
    // The thread message: wParam 1 writes the text in lParam (a system string), 0 ends the
    // thread, anything else is ignored.
    static constexpr UINT WM_LOG_LINE = 1063;
    static constexpr WPARAM logWrite = 1;
    static constexpr WPARAM logEnd = 0;

    // Tells the user a line, on the logger's thread.
    using Teller = std::function<void(const std::wstring& line)>;

    explicit CEventLogger(Teller tell = {}) : m_tell(std::move(tell)) {}
    // Ends the thread as Stop does.
    ~CEventLogger() override;

    // CreateThread starts the thread, which opens the file; IsRunning tells whether it runs.
    bool IsRunning() const { return IsStarted() && !HasEnded(); }
    // The file the thread writes: the current directory at the start, then "\ostrel.log".
    const std::wstring& GetPath() const { return m_path; }
    // Why the file could not be opened, in the system's words ("Access is denied."); empty when
    // it is open. Known once CreateThread has returned.
    std::wstring OpenProblem() const;

    // Hands a text to the thread; when it does not run the text is dropped here. False then.
    bool Post(const std::wstring& text) const;
    // Ends the thread (message 1063 with wParam 0) and waits for it without time-out.
    void Stop();

protected:
    BOOL InitInstance() override;
    int ExitInstance() override;
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Write(const wchar_t* text, UINT length);

    // Once per logger: the first failed write.
    void TellWriteFailure(DWORD error);

    Teller m_tell;
    std::wstring m_path;
    mutable std::mutex m_problemLock;
    std::wstring m_openProblem;
    // Touched only by the thread.
    platform::UniqueHandle<> m_file;
    bool m_toldWriteFailure = false;
};
