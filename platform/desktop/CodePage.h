#pragma once
// Conversion between wide text and the system's single-byte "ANSI" code page, which is
// Windows-1252 by our own table whatever the host's locale says. Wide characters the code page
// cannot hold become "?".

#include <string>
#include <string_view>

#include "platform/kernel/WinTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// Only CP_ACP (and 1252 by number) are served; flags are ignored. Return values follow the
// original: the number of units written, or needed when the size is 0; 0 with the last error on
// failure (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR buffer,
                        int size);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR buffer,
                        int size, LPCSTR defaultChar, BOOL* usedDefaultChar);

namespace platform::desktop {

wchar_t ansiToWide(unsigned char c);
// The code page's byte for `c`; false when the code page has none.
bool wideToAnsi(wchar_t c, char& byte);

std::wstring ansiToWide(std::string_view text);
std::string wideToAnsi(std::wstring_view text);

}  // namespace platform::desktop
