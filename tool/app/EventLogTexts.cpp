#include "tool/app/EventLogTexts.h"

#include "platform/kernel/Format.h"

namespace ostrel {

namespace {

const wchar_t* const dayNames[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                   L"Thursday", L"Friday", L"Saturday"};
const wchar_t* const monthNames[] = {L"January", L"February", L"March",     L"April",
                                     L"May",     L"June",     L"July",      L"August",
                                     L"September", L"October", L"November", L"December"};

}  // namespace

std::wstring longDateTime(const SYSTEMTIME& time) {
    const wchar_t* day = time.wDayOfWeek < 7 ? dayNames[time.wDayOfWeek] : L"";
    // Months count from 1 and the table from 0, so 3 picks "March"; month 0 or 13 gives an empty
    // name.
    const wchar_t* month = time.wMonth >= 1 && time.wMonth <= 12 ? monthNames[time.wMonth - 1] : L"";
    return platform::kernel::formatW(L"%s, %s %02d, %04d %02d:%02d:%02d", day, month, time.wDay,
                                     time.wYear, time.wHour, time.wMinute, time.wSecond);
}

std::wstring timeStampEntry(const SYSTEMTIME& time) { return L"\n" + longDateTime(time) + L"\n"; }

// With 3 successful and 1 failed the entry is numbered 5, the operation now under way.
std::wstring numberedEntry(int successful, int failed, const std::wstring& text) {
    return platform::kernel::formatW(L"%d - %s", successful + failed + 1, text.c_str());
}

std::wstring summaryEntry(int successful, int failed) {
    return platform::kernel::formatW(L"**Successful Operations:\t%d\n**Failed Operations:\t%d\n",
                                     successful, failed);
}

std::wstring runCountsEntry(int successful, int failed) {
    return platform::kernel::formatW(L"**This run:\t%d successful, %d failed\n", successful, failed);
}

std::wstring ctimeText(const SYSTEMTIME& time) {
    const wchar_t* day = time.wDayOfWeek < 7 ? dayNames[time.wDayOfWeek] : L"???";
    const wchar_t* month = time.wMonth >= 1 && time.wMonth <= 12 ? monthNames[time.wMonth - 1] : L"???";
    // The precision cuts the full names to three letters, and a one-digit day is padded with a
    // space, not a zero.
    return platform::kernel::formatW(L"%.3s %.3s %2d %02d:%02d:%02d %d\n", day, month, time.wDay,
                                     time.wHour, time.wMinute, time.wSecond, time.wYear);
}

}  // namespace ostrel
