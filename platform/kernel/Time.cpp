/*
 * Turns the clock source's readings into tick counts and calendar times, and sets a board's clock
 * by moving an offset. Reads of the date go through localNow, which gives the machine's local time
 * until setClockOffsetMs is first called, and from then on UTC plus the offset, clamped to the
 * hold. SetSystemTime goes the other way: it checks the calendar fields, derives the offset from
 * the current UTC, stores it and then tells the observer. Offset and hold are atomics; the
 * observer has a mutex of its own.
 */
#include "platform/kernel/Time.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/kernel/Clock.h"
#include "platform/kernel/LastError.h"

namespace platform::kernel {

namespace {

std::atomic<std::int64_t> g_clockOffsetMs{0};
// Whether a board gave local time a clock of its own, and the instants it holds within.
std::atomic<bool> g_ownClock{false};
// The widest possible range, with which the clamp in localNow changes nothing.
std::atomic<std::int64_t> g_holdFirstMs{std::numeric_limits<std::int64_t>::min()};
std::atomic<std::int64_t> g_holdLastMs{std::numeric_limits<std::int64_t>::max()};

std::mutex& observerLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(std::int64_t)>& observer() {
    static std::function<void(std::int64_t)> callback;
    return callback;
}

constexpr std::int64_t msPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 gives day 0.
    y -= m <= 2;
    // Rounds down for negative years as well, so that yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. Day 0 has doe 135080: (135080 - 92 + 3 - 0)
    // / 365 gives year 369 of era 4, which is 1969 counted from March.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool isLeap(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned daysIn(unsigned year, unsigned month) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Local milliseconds now, and whether the board's clock stands at an end of its hold.
std::pair<std::int64_t, bool> localNow() {
    if (!g_ownClock.load()) {
        return {clockSource().localWallMs(), false};
    }
    const std::int64_t unheld = clockSource().utcWallMs() + g_clockOffsetMs.load();
    const std::int64_t first = g_holdFirstMs.load();
    const std::int64_t last = g_holdLastMs.load();
    // The ends themselves count as standing, not just instants beyond them.
    return {std::clamp(unheld, first, last), unheld <= first || unheld >= last};
}

}  // namespace

std::int64_t clockOffsetMs() { return g_clockOffsetMs.load(); }

void setClockOffsetMs(std::int64_t offsetMs) {
    g_clockOffsetMs.store(offsetMs);
    // Stored after the offset, so a reader that sees the flag for the first time also sees the new
    // offset. Nothing here clears it again.
    g_ownClock.store(true);
}

std::int64_t machineTimeOffsetMs() { return clockSource().zoneOffsetMs(); }

// firstMs must not be greater than lastMs, because std::clamp requires ordered bounds.
void setClockHold(std::int64_t firstMs, std::int64_t lastMs) {
    g_holdFirstMs.store(firstMs);
    g_holdLastMs.store(lastMs);
}

void clearClockHold() {
    setClockHold(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

void setClockOffsetObserver(std::function<void(std::int64_t)> callback) {
    std::lock_guard lock(observerLock());
    observer() = std::move(callback);
}

ClockReading readClock() {
    const auto [ms, standing] = localNow();
    return {systemTimeFromMs(ms), standing};
}

SYSTEMTIME systemTimeFromMs(std::int64_t ms) {
    // Rounds down before 1970 too: for ms = -1 the day is -1 and inDay is 86399999, which reads
    // 1969-12-31 23:59:59.999.
    std::int64_t days = ms >= 0 ? ms / msPerDay : (ms - msPerDay + 1) / msPerDay;
    std::int64_t inDay = ms - days * msPerDay;
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    // 1970-01-01 was a Thursday (4).
    time.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7);
    time.wHour = static_cast<WORD>(inDay / 3600000);
    time.wMinute = static_cast<WORD>(inDay / 60000 % 60);
    time.wSecond = static_cast<WORD>(inDay / 1000 % 60);
    time.wMilliseconds = static_cast<WORD>(inDay % 1000);
    return time;
}

// Leaves `ms` untouched on failure. wDayOfWeek is neither checked nor used.
bool msFromSystemTime(const SYSTEMTIME& time, std::int64_t& ms) {
    // The month is checked before the day, because daysIn indexes its table with month - 1.
    if (time.wYear < 1601 || time.wYear > 30827 || time.wMonth < 1 || time.wMonth > 12 ||
        time.wDay < 1 || time.wDay > daysIn(time.wYear, time.wMonth) || time.wHour > 23 ||
        time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999) {
        return false;
    }
    ms = daysFromCivil(time.wYear, time.wMonth, time.wDay) * msPerDay +
         time.wHour * 3600000LL + time.wMinute * 60000LL + time.wSecond * 1000LL +
         time.wMilliseconds;
    return true;
}

}  // namespace platform::kernel

using namespace platform::kernel;

// Wraps after about 49.7 days, so intervals have to be taken by unsigned subtraction.
DWORD timeGetTime() { return static_cast<DWORD>(clockSource().nowMs()); }

DWORD GetTickCount() { return timeGetTime(); }

// Accepts every period but 0 and changes no timer.
MMRESULT timeBeginPeriod(UINT periodMs) { return periodMs == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

MMRESULT timeEndPeriod(UINT periodMs) { return periodMs == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

void GetLocalTime(LPSYSTEMTIME time) { *time = readClock().time; }

void GetSystemTime(LPSYSTEMTIME time) { GetLocalTime(time); }

BOOL SetSystemTime(const SYSTEMTIME* time) {
    std::int64_t wanted = 0;
    if (time == nullptr || !msFromSystemTime(*time, wanted)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The hold is not consulted: a time outside it is stored, and readClock then reports the
    // nearer end as standing.
    const std::int64_t offset =
        std::clamp(wanted - clockSource().utcWallMs(), -clockOffsetLimitMs, clockOffsetLimitMs);
    setClockOffsetMs(offset);
    std::function<void(std::int64_t)> callback;
    {
        // Copied under the lock and called without it, so the callback may itself replace the
        // observer without a deadlock.
        std::lock_guard lock(observerLock());
        callback = observer();
    }
    if (callback) {
        callback(offset);
    }
    return TRUE;
}

BOOL SetLocalTime(const SYSTEMTIME* time) { return SetSystemTime(time); }
