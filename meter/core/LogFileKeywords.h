#pragma once
// The keywords and fixed fields with which measurement log files are written and searched. Trailing
// blanks belong to the texts: the value-column texts are exactly 10 characters, so a column keeps
// its width whichever is written. Constant data: any thread reads it without locking.

namespace LogFileKeywords {

inline constexpr const wchar_t* pcSoftware = L"PC Software";
inline constexpr const wchar_t* fileVersion = L"File Version";
inline constexpr const wchar_t* logged = L"Logged";
inline constexpr const wchar_t* graphMode = L"Graph Mode";
inline constexpr const wchar_t* split = L"Split";
inline constexpr const wchar_t* name = L"Name";
inline constexpr const wchar_t* details = L"Details";
inline constexpr const wchar_t* units = L"Units";
inline constexpr const wchar_t* notes = L"Notes";
// Closes the summary block; the summary is found again by it when logging stops.
inline constexpr const char* separator = "--------------------";
inline constexpr const wchar_t* channel = L"Channel";
inline constexpr const wchar_t* math = L"Math";
inline constexpr const wchar_t* statistics = L"Statistics";
inline constexpr const wchar_t* subchannel = L"Subchannel";
inline constexpr const wchar_t* x = L"x";
inline constexpr const wchar_t* y = L"y";
inline constexpr const wchar_t* size = L"size";
inline constexpr const wchar_t* ravelinMax = L"Ravelin:Max";
inline constexpr const wchar_t* settings = L";Settings:";
inline constexpr const wchar_t* functions = L";Functions:";
inline constexpr const char* over = "Over      ";
inline constexpr const char* missed = "Missed    ";
inline constexpr const char* missing = "---       ";

// Fields of the log format that the meter neither writes nor reads.
inline constexpr const wchar_t* graphColor = L"Graph Color";
inline constexpr const wchar_t* merge = L"Merge";
inline constexpr const wchar_t* graphType = L"Graph Type";
inline constexpr const wchar_t* binsNumber = L"Bins Number";
inline constexpr const wchar_t* pulsesNumber = L"Pulses Number";
inline constexpr const wchar_t* sampleCount = L"Sample Count";
inline constexpr const wchar_t* missingPulsesDetect = L"Missing Pulses Detect";
inline constexpr const wchar_t* uploaded = L"Uploaded";
inline constexpr const wchar_t* turboMode = L"Turbo Mode";
inline constexpr const wchar_t* channelPrefix = L"Channel ";
inline constexpr const wchar_t* mathPrefix = L"Math ";
inline constexpr const wchar_t* under = L"Under     ";
inline constexpr const wchar_t* serialNumberOpen = L"(s/n:";

}  // namespace LogFileKeywords
