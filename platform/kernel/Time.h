#pragma once
// Tick counts and the device clock. Tick counts are the low 32 bits of the clock source's
// milliseconds and wrap as on the original platform. The device has no time zones: system time
// and local time are the same. Until a board gives it a clock of its own, local time is the
// machine's (the PC tool's clock). A board's clock is UTC plus an offset that the board keeps (its
// real-time clock): the machine's time zone and its daylight-saving changes never move it, and
// setting the time moves the offset, never the host's clock.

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

// The board's clock offset in milliseconds, added to the clock source's UTC. It stays within plus
// or minus 100 years, so that adding it to the wall clock can never overflow: SetSystemTime stores
// at most that far from the host's time. Setting it gives local time the board's own clock.
constexpr std::int64_t clockOffsetLimitMs = 36525LL * 86400000;
std::int64_t clockOffsetMs();
void setClockOffsetMs(std::int64_t offsetMs);
// The offset at which the board's clock reads what the machine's local time reads now.
std::int64_t machineTimeOffsetMs();
// The board's clock stands still at `lastMs` once it gets there (and at `firstMs` before), so that
// it never reads an instant the device cannot be set to (local milliseconds since 1970).
void setClockHold(std::int64_t firstMs, std::int64_t lastMs);
// The clock runs on without bounds.
void clearClockHold();
// The board's clock now, and whether it stands at an end of its hold (it ran there and runs again
// only once it is set), read at one instant.
struct ClockReading {
    SYSTEMTIME time;
    bool standing;
};
ClockReading readClock();
// Called after SetSystemTime moved the offset (the board keeps it across restarts).
void setClockOffsetObserver(std::function<void(std::int64_t)> observer);

// Calendar arithmetic on local millisecond counts since 1970-01-01 (no time zones).
SYSTEMTIME systemTimeFromMs(std::int64_t ms);
bool msFromSystemTime(const SYSTEMTIME& time, std::int64_t& ms);

}  // namespace platform::kernel
