#pragma once
// System strings: wide texts that carry their length, allocated by the sender of a message and
// freed by its receiver.

#include "platform/kernel/WinTypes.h"

using BSTR = wchar_t*;

// Null for a null text.
BSTR SysAllocString(const wchar_t* text);
// `length` characters of `text` (or of zeros when null), terminated.
BSTR SysAllocStringLen(const wchar_t* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
