/*
 * Counts initialisations per thread; once calls to CoUninitialize bring the count back to 0, the
 * next CoInitializeEx answers S_OK again.
 */
#include "platform/desktop/Com.h"

namespace {

thread_local int t_initialised = 0;

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD) { return t_initialised++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    if (t_initialised > 0) --t_initialised;
}

void CoFreeUnusedLibraries() {}

void CoFreeAllLibraries() {}
