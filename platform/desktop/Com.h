#pragma once
// The component object model's start and end per thread. Nothing of it is used here beyond its
// initialisation, which succeeds (S_OK on a thread's first call, S_FALSE after).

#include "platform/kernel/WinTypes.h"

using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr DWORD COINIT_MULTITHREADED = 0x0;

HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
void CoUninitialize();
void CoFreeUnusedLibraries();
void CoFreeAllLibraries();
