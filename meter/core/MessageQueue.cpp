/*
 * Wraps the kernel message queue calls for queues whose messages are single pointers. Reader and
 * writer are two handles on one queue, built from the same options apart from the access
 * direction. Failing to create, open or query a queue is fatal, while a failed read or write is
 * printed and returned as false.
 */
#include "meter/core/MessageQueue.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Threads.h"

namespace detail {

namespace {
MSGQUEUEOPTIONS pointerQueueOptions() {
    MSGQUEUEOPTIONS options{};
    options.dwSize = sizeof(MSGQUEUEOPTIONS);
    options.dwFlags = 0;
    options.dwMaxMessages = 0;  // no limit: a writer never waits for room
    options.cbMaxMessage = sizeof(void*);
    options.bReadAccess = TRUE;
    return options;
}
}  // namespace

MsgQueueHandle createPointerQueue() {
    MSGQUEUEOPTIONS options = pointerQueueOptions();
    return MsgQueueHandle(
        checkWin32Result(CreateMsgQueue(nullptr, &options), "CreateMsgQueue(0, &options)", "MessageQueue", 16));
}

MsgQueueHandle openPointerQueueWriter(HANDLE readHandle) {
    MSGQUEUEOPTIONS options = pointerQueueOptions();
    options.bReadAccess = FALSE;
    return MsgQueueHandle(checkWin32Result(OpenMsgQueue(GetCurrentProcess(), readHandle, &options),
                                           "OpenMsgQueue(GetCurrentProcess(), m_readHandle.get(), &options)",
                                           "MessageQueue", 18));
}

bool writePointer(HANDLE writeHandle, void* message, bool alert) {
    // The address of the parameter is passed, so the queue copies the pointer's own bytes and not
    // the object behind it.
    if (!WriteMsgQueue(writeHandle, &message, sizeof message, INFINITE, alert ? MSGQUEUE_MSGALERT : 0)) {
        NKDbgPrintfW(L"MessageQueue Write Error: %u\r\n", GetLastError());
        return false;
    }
    return true;
}

bool readPointer(HANDLE readHandle, void*& message) {
    message = nullptr;
    DWORD bytesRead = 0;
    DWORD flags = 0;
    // With a timeout of 0 an empty queue fails at once with ERROR_TIMEOUT. True can come with a
    // null message, so the result, not the pointer, tells whether something was read.
    if (ReadMsgQueue(readHandle, &message, sizeof message, &bytesRead, 0, &flags)) {
        return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_TIMEOUT) {
        NKDbgPrintfW(L"UiModule Read toThreadMsgQ Error: %u\r\n", error);
    }
    // MessageQueue::getMessage() ignores the result and relies on null here.
    message = nullptr;
    return false;
}

DWORD pointerQueueSize(HANDLE readHandle) {
    MSGQUEUEINFO info{};
    info.dwSize = sizeof(MSGQUEUEINFO);
    checkWin32Result(GetMsgQueueInfo(readHandle, &info), "GetMsgQueueInfo(m_readHandle.get(), &info)",
                     "MessageQueue", 80);
    return info.dwCurrentMessages;
}

}  // namespace detail
