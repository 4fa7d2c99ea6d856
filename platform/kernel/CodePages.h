#pragma once
// Text conversion between wide text (Unicode code points) and narrow text in a code page. Two code
// pages exist: CP_ACP, the "ANSI code page", which is Windows-1252 by our own table whatever the
// process locale is, and CP_UTF8.
// - Wide to Windows-1252: a character the code page lacks becomes the default character ("?"
//   unless given), and *usedDefaultChar is set.
// - Wide to UTF-8: a surrogate pair is joined into its code point; a lone surrogate or a value
//   beyond U+10FFFF becomes U+FFFD.
// - UTF-8 to wide: an invalid sequence becomes U+FFFD. Windows-1252 to wide never fails (the five
//   bytes the code page leaves undefined map to the control characters of the same value).
// A source length of -1 means a terminated text, the terminator included in the result and in the
// count. A destination size of 0 asks for the size needed. Too small a destination fails with
// ERROR_INSUFFICIENT_BUFFER.

#include "platform/kernel/WinTypes.h"

using LPBOOL = BOOL*;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength,
                        LPSTR destination, int destinationSize, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength,
                        LPWSTR destination, int destinationSize);
