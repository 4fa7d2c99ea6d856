#include "tool/app/CEventLogger.h"

#include "platform/desktop/AnsiText.h"
#include "platform/desktop/Bstr.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/LastError.h"
#include "tool/app/ProfilePaths.h"
#include "tool/app/RunFolder.h"
#include "tool/app/ToolStrings.h"

CEventLogger::~CEventLogger() { Stop(); }

void CEventLogger::Stop() {
    if (IsStarted()) {
        PostThreadMessage(WM_LOG_LINE, logEnd, 0);
        Join();
    }
}

bool CEventLogger::Post(const std::wstring& text) const {
    BSTR line = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!IsRunning() ||
        !PostThreadMessage(WM_LOG_LINE, logWrite, reinterpret_cast<LPARAM>(line))) {
        SysFreeString(line);
        return false;
    }
    return true;
}

void CEventLogger::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LOG_LINE) {
        return;
    }
    if (wParam == logWrite) {
        BSTR text = reinterpret_cast<BSTR>(lParam);
        Write(text, SysStringLen(text));
        SysFreeString(text);
    } else if (wParam == logEnd) {
        PostQuitMessage(0);
    }
}

BOOL CEventLogger::InitInstance() {
    platform::files::installFileLayer();
    m_path = ostrel::runFolderPath(L"ostrel.log");
    // Opening may fail (no write access, the file held elsewhere): the thread runs on anyway,
    // freeing the texts it gets.
    m_file.reset(CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (m_file) {
        SetFilePointer(m_file.get(), 0, nullptr, FILE_END);
    } else {
        std::lock_guard lock(m_problemLock);
        m_openProblem = ostrel::systemMessage(static_cast<int>(GetLastError()));
    }
    return TRUE;
}

std::wstring CEventLogger::OpenProblem() const {
    std::lock_guard lock(m_problemLock);
    return m_openProblem;
}

void CEventLogger::TellWriteFailure(DWORD error) {
    if (m_toldWriteFailure || !m_tell) {
        return;
    }
    m_toldWriteFailure = true;
    m_tell(L"The event log " + ostrel::shownPath(m_path) + L" cannot be written: " +
           ostrel::systemMessage(static_cast<int>(error)));
}

int CEventLogger::ExitInstance() {
    // Texts that came after the end are freed, not written.
    MSG message{};
    while (PeekMessageW(&message, nullptr, WM_LOG_LINE, WM_LOG_LINE, PM_REMOVE)) {
        if (message.wParam == logWrite) {
            SysFreeString(reinterpret_cast<BSTR>(message.lParam));
        }
    }
    m_file.reset();
    return CWinThread::ExitInstance();
}

void CEventLogger::Write(const wchar_t* text, UINT length) {
    if (!m_file || text == nullptr) {
        return;
    }
    // Text mode: every line feed goes to the file as CR LF. Most senders end their lines with
    // CR LF already, and such a line ends once, not CR CR LF.
    std::wstring lines;
    lines.reserve(length);
    for (UINT i = 0; i < length; ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            lines += L'\r';
        }
        lines += text[i];
    }
    std::string bytes = platform::desktop::wideToAnsi(lines);
    DWORD written = 0;
    // A failed write loses the entry; the thread goes on.
    if (!WriteFile(m_file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        !FlushFileBuffers(m_file.get())) {
        TellWriteFailure(GetLastError());
    }
}
