#pragma once
// Globally unique identifiers, as the system lays them out and prints them.

#include <cstring>
#include <string>

#include "platform/kernel/WinTypes.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline constexpr GUID GUID_NULL{};

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the characters written with the terminator (39), or 0
// when the buffer is shorter.
int StringFromGUID2(const GUID& guid, LPWSTR buffer, int size);

namespace platform::desktop {

// The registry form of a GUID.
std::wstring guidText(const GUID& guid);
// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case); false for anything else.
bool guidFromText(const std::wstring& text, GUID& guid);

}  // namespace platform::desktop
