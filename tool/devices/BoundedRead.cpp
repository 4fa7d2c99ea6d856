/*
 * Starts an overlapped read and sleeps alertably until the completion routine has run on the same
 * thread, so the call looks synchronous to its caller. OnComplete reaches the waiting Read through
 * the record's event field. The deadline is worked out once from the shared bound, so a later
 * SetTimeout leaves a read in progress alone.
 */
#include "tool/devices/BoundedRead.h"

#include <atomic>
#include <chrono>

#include "platform/kernel/Apc.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/OverlappedIo.h"

namespace boundedread {

namespace {

std::atomic<DWORD> s_timeout{30000};

// What the completion routine found; the record's event field points here.
struct Outcome {
    bool complete = false;
    DWORD error = 0;
    DWORD bytes = 0;
};

void OnComplete(DWORD error, DWORD bytes, LPOVERLAPPED overlapped) {
    auto* outcome = static_cast<Outcome*>(overlapped->hEvent);
    outcome->complete = true;
    outcome->error = error;
    outcome->bytes = bytes;
}

}  // namespace

DWORD Timeout() { return s_timeout.load(); }

void SetTimeout(DWORD milliseconds) { s_timeout.store(milliseconds); }

BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD& done) {
    done = 0;
    Outcome outcome;
    OVERLAPPED overlapped{};
    overlapped.hEvent = &outcome;
    if (!ReadFileEx(file, buffer, size, &overlapped, OnComplete)) {
        return FALSE;
    }
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(Timeout());
    bool cancelled = false;
    while (!outcome.complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 && !cancelled) {
            // The routine still runs (with 995) before the record goes out of scope.
            CancelIo(file);
            cancelled = true;
        }
        // left is above zero here unless the cancel was sent, so the cast never sees a negative
        // number; an early wake just goes round again.
        platform::kernel::waitAlertable({}, cancelled ? INFINITE : static_cast<DWORD>(left));
    }
    // A read that finished before the cancel took hold carries another code and keeps its own
    // result.
    if (cancelled && outcome.error == ERROR_OPERATION_ABORTED) {
        SetLastError(ERROR_SEM_TIMEOUT);
        return FALSE;
    }
    if (outcome.error != ERROR_SUCCESS) {
        SetLastError(outcome.error);
        return FALSE;
    }
    done = outcome.bytes;
    return TRUE;
}

}  // namespace boundedread
