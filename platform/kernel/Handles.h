/*
 * Declares CloseHandle, which CloseToolhelp32Snapshot also uses to close a snapshot.
 */
#pragma once

#include "platform/kernel/WinTypes.h"

BOOL CloseHandle(HANDLE handle);
