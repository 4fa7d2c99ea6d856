#pragma once
// The entries of a run in the event log, as the main window hands them to the event-log thread.

#include <string>

#include "platform/kernel/Time.h"

namespace ostrel {

// The local time in the long date and time form ("Tuesday, March 05, 2013 14:30:00").
std::wstring longDateTime(const SYSTEMTIME& time);
// "\n" + the long date and time + "\n": at each Start of a run and before its summary.
std::wstring timeStampEntry(const SYSTEMTIME& time);
// "%d - %s" with the number of operations finished so far plus one.
std::wstring numberedEntry(int successful, int failed, const std::wstring& text);
// The counts of the session (they add up over every run of the process).
std::wstring summaryEntry(int successful, int failed);
// The counts of the run alone, logged beside the session's.
std::wstring runCountsEntry(int successful, int failed);
// The C library's standard time text, with its line feed ("Tue Mar 05 14:30:00 2013\n").
std::wstring ctimeText(const SYSTEMTIME& time);

}  // namespace ostrel
