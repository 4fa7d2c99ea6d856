#include "tool/devices/BoundedIo.h"

#include <atomic>
#include <chrono>

#include "platform/kernel/Apc.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/OverlappedIo.h"

namespace boundedio {

namespace {

std::atomic<DWORD> s_timeout{30000};
// This thread's own bound; 0 while none is set.
thread_local DWORD t_timeout = 0;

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

DWORD Timeout() { return t_timeout != 0 ? t_timeout : s_timeout.load(); }

void SetTimeout(DWORD milliseconds) { s_timeout.store(milliseconds); }

ScopedTimeout::ScopedTimeout(DWORD milliseconds) : m_previous(t_timeout) { t_timeout = milliseconds; }

ScopedTimeout::~ScopedTimeout() { t_timeout = m_previous; }

namespace {

// Starts the transfer with `start` and waits alertably for its routine, at most the time-out.
template <class Start>
BOOL Transfer(HANDLE file, DWORD& done, Start start) {
    done = 0;
    Outcome outcome;
    OVERLAPPED overlapped{};
    overlapped.hEvent = &outcome;
    if (!start(&overlapped)) {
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
        platform::kernel::waitAlertable({}, cancelled ? INFINITE : static_cast<DWORD>(left));
    }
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

}  // namespace

BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD& done) {
    return Transfer(file, done, [&](LPOVERLAPPED overlapped) {
        return ReadFileEx(file, buffer, size, overlapped, OnComplete);
    });
}

BOOL Write(HANDLE file, const void* buffer, DWORD size, DWORD& done) {
    return Transfer(file, done, [&](LPOVERLAPPED overlapped) {
        return WriteFileEx(file, buffer, size, overlapped, OnComplete);
    });
}

}  // namespace boundedio
