/*
 * Both Check overloads end in Note, which writes the thread's slot only while it is 0; Replace is
 * the way to overwrite an error already noted.
 */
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

DWORD FailureCause::OfDeviceOpen(DWORD error) {
    // Error 3 becomes 1167, for example, while 5 (access denied) passes through unchanged.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) error = ERROR_DEVICE_NOT_CONNECTED;
    SetLastError(error);
    return error;
}
