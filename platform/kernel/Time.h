#pragma once
// Tick counts and the device clock. Tick counts are the low 32 bits of the clock source's
// milliseconds and wrap as on the original platform. Local time is the clock source's local time
// plus an offset that the board keeps (its real-time clock); setting the time moves the offset and
// never touches the host's clock. The device has no time zones: system time and local time are
// the same.

#include <functional>

#include "platform/kernel/WinTypes.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

using MMRESULT = UINT;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

DWORD timeGetTime();
DWORD GetTickCount();
MMRESULT timeBeginPeriod(UINT periodMs);
MMRESULT timeEndPeriod(UINT periodMs);

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
// Fails (ERROR_INVALID_PARAMETER) for a date or time out of range.
BOOL SetSystemTime(const SYSTEMTIME* time);
BOOL SetLocalTime(const SYSTEMTIME* time);

namespace platform::kernel {

// The board's clock offset in milliseconds, added to the clock source's local time. It stays within
// plus or minus 100 years, so that adding it to the wall clock can never overflow: SetSystemTime
// stores at most that far from the host's time.
constexpr std::int64_t clockOffsetLimitMs = 36525LL * 86400000;
std::int64_t clockOffsetMs();
void setClockOffsetMs(std::int64_t offsetMs);
// Called after SetSystemTime moved the offset (the board keeps it across restarts).
void setClockOffsetObserver(std::function<void(std::int64_t)> observer);

// Calendar arithmetic on local millisecond counts since 1970-01-01 (no time zones).
SYSTEMTIME systemTimeFromMs(std::int64_t ms);
bool msFromSystemTime(const SYSTEMTIME& time, std::int64_t& ms);

}  // namespace platform::kernel
