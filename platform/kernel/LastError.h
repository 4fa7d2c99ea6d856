#pragma once

#include "platform/kernel/WinTypes.h"

// Per-thread, as on the original platform.
DWORD GetLastError();
void SetLastError(DWORD error);
