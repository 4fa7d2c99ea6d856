/*
 * Reads and writes share one path, startTransfer, which checks the arguments, marks the record as
 * pending and picks between a file that can finish later and one that transfers at once. Either
 * way the result goes through the callback made by completion, which queues the caller's routine
 * to the issuing thread instead of calling it directly.
 */
#include "platform/kernel/OverlappedIo.h"

#include "platform/kernel/Apc.h"
#include "platform/kernel/LastError.h"

namespace platform::kernel {
namespace {

// The routine is queued to the thread that started the transfer; the record is filled first.
AsyncFile::IoDone completion(LPOVERLAPPED overlapped, LPOVERLAPPED_COMPLETION_ROUTINE routine) {
    // Fetched here, on the issuing thread, because the returned callback may run on any thread,
    // where current() would name the wrong queue.
    std::shared_ptr<ApcQueue> queue = ApcQueue::current();
    return [queue, overlapped, routine](DWORD error, DWORD bytes) {
        queue->queue([overlapped, routine, error, bytes] {
            overlapped->Internal = error;
            overlapped->InternalHigh = bytes;
            routine(error, bytes, overlapped);
        });
    };
}

// `start` serves files that are also an AsyncFile, `synchronous` the others. Exactly one of them
// is called, before this returns, so they may capture the caller's parameters by reference.
template <class Start, class Synchronous>
BOOL startTransfer(HANDLE handle, LPOVERLAPPED overlapped, LPOVERLAPPED_COMPLETION_ROUTINE routine,
                   Start start, Synchronous synchronous) {
    auto file = lookupHandleAs<OpenFile>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!overlapped || !routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The record reads as pending with a zero count until the queued routine runs, even when the
    // transfer itself is already over.
    overlapped->Internal = ERROR_IO_PENDING;
    overlapped->InternalHigh = 0;
    auto done = completion(overlapped, routine);
    // AsyncFile does not derive from OpenFile, so this is a cast across: a file that completes
    // later has to inherit from both.
    if (auto* async = dynamic_cast<AsyncFile*>(file.get())) {
        return start(*async, std::move(done));
    }
    // A file that only transfers at once completes at once.
    DWORD count = 0;
    // A failed transfer still returns TRUE, since it was started; its error reaches the caller
    // through the routine only.
    const BOOL ok = synchronous(*file, count);
    done(ok ? ERROR_SUCCESS : GetLastError(), count);
    return TRUE;
}

}  // namespace
}  // namespace platform::kernel

using namespace platform::kernel;

BOOL ReadFileEx(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPOVERLAPPED overlapped,
                LPOVERLAPPED_COMPLETION_ROUTINE routine) {
    return startTransfer(
        handle, overlapped, routine,
        [&](AsyncFile& file, AsyncFile::IoDone done) {
            return file.startRead(buffer, bytesToRead, std::move(done));
        },
        [&](OpenFile& file, DWORD& count) { return file.read(buffer, bytesToRead, &count); });
}

BOOL WriteFileEx(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPOVERLAPPED overlapped,
                 LPOVERLAPPED_COMPLETION_ROUTINE routine) {
    return startTransfer(
        handle, overlapped, routine,
        [&](AsyncFile& file, AsyncFile::IoDone done) {
            return file.startWrite(buffer, bytesToWrite, std::move(done));
        },
        [&](OpenFile& file, DWORD& count) { return file.write(buffer, bytesToWrite, &count); });
}

BOOL CancelIo(HANDLE handle) {
    auto file = lookupHandleAs<OpenFile>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Other files have finished every transfer before the starting call returns, so there is
    // nothing to cancel and the call succeeds.
    if (auto* async = dynamic_cast<AsyncFile*>(file.get())) {
        async->cancelIo();
    }
    return TRUE;
}
