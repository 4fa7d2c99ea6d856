#pragma once
// The summary of a log file that the log files screen shows beside the list: when it was logged,
// how many readings, how long, and the statistics, each the text the header search finds in the
// file (empty where the file has no such line). A file whose block still reads "Total:0" while
// rows follow was cut short before the writer wrote its block: its counts, duration and figures
// come from its whole rows instead, written as the block would have held them. Main thread; reads
// the file once per value, and once more for a file cut short.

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

    // Whether the file is one the meter wrote as a log: its header holds the start line or a
    // line of the statistics block. Notes, an empty file or a picture hold none of them.
    bool isLog() const;

    // Texts decoded from UTF-8, an invalid sequence becoming "?".
    static LogFileDetails read(const std::wstring& path);
    // The readings the file's rows hold, counted (the viewer's total), and what the block's
    // "Total:" says where that is a different count: a block is text, and a file joined, cut or
    // edited by hand keeps a block that no longer matches its rows.
    struct CountedTotal {
        std::wstring counted;
        std::wstring stated;
    };
    static CountedTotal countTotal(const std::wstring& path);
    // The same for readings counted already.
    static CountedTotal totalOf(std::uint64_t readings, const std::wstring& path);

private:
    void countRowsOfACutFile(const std::wstring& path);
};
