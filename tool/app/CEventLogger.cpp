#include "tool/app/CEventLogger.h"

#include "platform/desktop/AnsiText.h"
#include "platform/desktop/Bstr.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Messages.h"

CEventLogger::CEventLogger() {
    platform::files::installFileLayer();
    m_started.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_thread.reset(CreateThread(nullptr, 0, &CEventLogger::ThreadMain, this, 0, &m_threadId));
    if (m_thread) {
        // The thread has its queue and its file once it signals.
        WaitForSingleObject(m_started.get(), INFINITE);
    }
}

CEventLogger::~CEventLogger() { Stop(); }

void CEventLogger::Stop() {
    if (!m_thread) {
        return;
    }
    PostThreadMessageW(m_threadId, WM_LOG_LINE, logEnd, 0);
    WaitForSingleObject(m_thread.get(), INFINITE);
    m_thread.reset();
}

bool CEventLogger::Post(const std::wstring& text) const {
    BSTR line = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!m_thread || !PostThreadMessageW(m_threadId, WM_LOG_LINE, logWrite,
                                         reinterpret_cast<LPARAM>(line))) {
        SysFreeString(line);
        return false;
    }
    return true;
}

DWORD CEventLogger::ThreadMain(LPVOID self) {
    auto* logger = static_cast<CEventLogger*>(self);
    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
    logger->InitInstance();
    SetEvent(logger->m_started.get());
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message != WM_LOG_LINE) {
            continue;
        }
        if (message.wParam == logWrite) {
            BSTR text = reinterpret_cast<BSTR>(message.lParam);
            logger->Write(text, SysStringLen(text));
            SysFreeString(text);
        } else if (message.wParam == logEnd) {
            break;
        }
    }
    // Texts that came after the end are freed, not written.
    while (PeekMessageW(&message, nullptr, WM_LOG_LINE, WM_LOG_LINE, PM_REMOVE)) {
        if (message.wParam == logWrite) {
            SysFreeString(reinterpret_cast<BSTR>(message.lParam));
        }
    }
    logger->ExitInstance();
    return 0;
}

void CEventLogger::InitInstance() {
    wchar_t folder[MAX_PATH] = {};
    DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    m_path = (length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring()) +
             L"\\ostrel.log";
    // Opening may fail (no write access, the file held elsewhere): the thread runs on anyway,
    // freeing the texts it gets.
    m_file.reset(CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (m_file) {
        SetFilePointer(m_file.get(), 0, nullptr, FILE_END);
    }
}

void CEventLogger::ExitInstance() { m_file.reset(); }

void CEventLogger::Write(const wchar_t* text, UINT length) {
    if (!m_file || text == nullptr) {
        return;
    }
    // Text mode: every line feed goes to the file as CR LF.
    std::wstring lines;
    lines.reserve(length);
    for (UINT i = 0; i < length; ++i) {
        if (text[i] == L'\n') {
            lines += L'\r';
        }
        lines += text[i];
    }
    std::string bytes = platform::desktop::wideToAnsi(lines);
    DWORD written = 0;
    // A failed write loses the entry; the thread goes on.
    WriteFile(m_file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    FlushFileBuffers(m_file.get());
}
