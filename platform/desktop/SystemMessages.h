#pragma once
// Texts of the system error codes the tool reports, in the system's words, each ending in CR LF
// as the system's message table gives them. Only messages from the system are served; inserts
// are never filled.

#include <cstdarg>
#include <string>

#include "platform/desktop/LanguageIds.h"
#include "platform/kernel/WinTypes.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;


// The number of characters written without the terminator; 0 with the last error set when the
// code has no text (ERROR_MR_MID_NOT_FOUND), the buffer is short (ERROR_INSUFFICIENT_BUFFER) or
// the flags ask for what is not served (ERROR_INVALID_PARAMETER).
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, va_list* arguments);

namespace platform::desktop {

// The system's text for an error code (at most 260 characters), without its line end; empty when
// the system has none.
std::wstring systemMessageText(DWORD error);

}  // namespace platform::desktop
