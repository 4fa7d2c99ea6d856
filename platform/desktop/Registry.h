#pragma once
// The system registry, in memory: keys under the predefined roots, holding typed values. The
// system here has no registry of its own, so it starts empty; the program and tests put in what
// they need, and readers find what was put in.

#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Results are system error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key or value),
// ERROR_MORE_DATA (the buffer is short; the size needed is stored), ERROR_INVALID_HANDLE.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);
LONG RegCloseKey(HKEY key);

namespace platform::desktop {

// Creates the key (and the keys on its path).
void registryCreateKey(HKEY root, const std::wstring& path);
void registrySetValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                      const std::vector<BYTE>& data);
// A REG_SZ value: the text's wide characters as this platform holds them, with the terminator.
void registrySetString(HKEY root, const std::wstring& path, const std::wstring& name,
                       const std::wstring& text);
// Removes every key and value.
void registryClear();

}  // namespace platform::desktop
