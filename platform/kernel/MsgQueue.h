#pragma once
// Point-to-point message queues. A queue has no length limit; messages keep FIFO order except that
// alert messages overtake the ordinary ones still waiting. The read end is a waitable handle that
// is signalled exactly while the queue is not empty; the write end is always signalled (there is
// always room).

#include "platform/kernel/WinTypes.h"

struct MSGQUEUEOPTIONS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxMessages;
    DWORD cbMaxMessage;
    BOOL bReadAccess;
};
using LPMSGQUEUEOPTIONS = MSGQUEUEOPTIONS*;

struct MSGQUEUEINFO {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxMessages;
    DWORD cbMaxMessage;
    DWORD dwCurrentMessages;
    DWORD dwMaxQueueMessages;
    WORD wNumReaders;
    WORD wNumWriters;
};
using LPMSGQUEUEINFO = MSGQUEUEINFO*;

static_assert(sizeof(MSGQUEUEOPTIONS) == 20);
static_assert(sizeof(MSGQUEUEINFO) == 28);

constexpr DWORD MSGQUEUE_NOPRECOMMIT = 0x1;
constexpr DWORD MSGQUEUE_ALLOW_BROKEN = 0x2;
constexpr DWORD MSGQUEUE_MSGALERT = 0x1;

// Named queues are not needed by the system; a name is refused with ERROR_NOT_SUPPORTED.
HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options);
HANDLE OpenMsgQueue(HANDLE sourceProcess, HANDLE queue, LPMSGQUEUEOPTIONS options);
BOOL WriteMsgQueue(HANDLE queue, LPVOID buffer, DWORD dataSize, DWORD timeout, DWORD flags);
BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeout,
                  DWORD* flags);
BOOL GetMsgQueueInfo(HANDLE queue, LPMSGQUEUEINFO info);
BOOL CloseMsgQueue(HANDLE queue);

namespace platform::kernel {
// Test hook: the next `count` writes to any queue fail with `error`.
void failNextMsgQueueWrites(unsigned count, DWORD error = ERROR_OUTOFMEMORY);
}  // namespace platform::kernel
