#include "tool/devices/FailureCause.h"

#include "platform/kernel/LastError.h"

namespace {

thread_local DWORD t_first = 0;

}  // namespace

void FailureCause::Clear() {
    t_first = 0;
}

void FailureCause::Note(DWORD error) {
    if (t_first == 0)
        t_first = error;
}

void FailureCause::NoteLastError() {
    Note(GetLastError());
}

bool FailureCause::Check(bool ok) {
    if (!ok)
        NoteLastError();
    return ok;
}

bool FailureCause::Check(bool ok, DWORD cause) {
    if (!ok)
        Note(cause);
    return ok;
}

void FailureCause::Replace(DWORD error) {
    t_first = error;
}

DWORD FailureCause::First() {
    return t_first;
}
