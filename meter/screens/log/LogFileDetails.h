#pragma once
// The summary of a log file that the log files screen shows beside the list: when it was logged,
// how many readings, how long, and the statistics, each the text the header search finds in the
// file (empty where the file has no such line). Main thread; reads the file once per value.

#include <string>

struct LogFileDetails {
    std::wstring logged;
    std::wstring minimum;
    std::wstring maximum;
    std::wstring average;
    std::wstring deviation;
    std::wstring overrange;
    std::wstring total;
    std::wstring duration;

    // Texts decoded from UTF-8, an invalid sequence becoming "?".
    static LogFileDetails read(const std::wstring& path);
};
