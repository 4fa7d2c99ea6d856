#pragma once
// Log files written for the log screens' tests: a temporary removable disk with its log folder,
// and texts laid out as the log writer lays them out (header, statistics block, separator,
// column titles, data rows, CR LF line ends).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/FileSystem.h"
#include "testsupport/TempDir.h"

namespace logfixtures {

struct Columns {
    bool function = false;
    bool position = false;
};

inline std::string statLine(const std::string& key, std::string value) {
    value.resize(20, ' ');
    return ";" + key + value + "\r\n";
}

// Header and statistics block of a log; `measuring` is the settings line's mode text.
inline std::string header(const std::string& measuring = "Power", const std::string& total = "25") {
    return ";PC Software:Veltrix 1.41\r\n"
           ";Logged:05/03/2013 at 14:07:09\r\n"
           ";Settings:Measuring:" +
           measuring +
           "\r\n"
           ";Settings:Range:3W\r\n"
           "\r\n"
           ";Statistics:\r\n" +
           statLine("Min:", "1.000mW") + statLine("Max:", "25.00mW") +
           statLine("Average:", "13.00mW") + statLine("Std.Dev.:", "7.360mW") +
           statLine("Overrange:", "2") + statLine("Total:", total) +
           statLine("Duration:", "000:00:25") +
           ";--------------------\r\n"
           "\r\n"
           "\r\n";
}

// The header of a log whose statistics block still holds what the writer put there at the start:
// the program stopped during the run.
inline std::string unfinishedHeader() {
    return ";PC Software:Veltrix 1.41\r\n"
           ";Logged:05/03/2013 at 14:07:09\r\n"
           ";Settings:Measuring:Power\r\n"
           "\r\n"
           ";Channel A:Statistics\r\n" +
           statLine("Min:", "W") + statLine("Max:", "W") + statLine("Average:", "W") +
           statLine("Std.Dev.:", "0.000W") + statLine("Overrange:", "0") + statLine("Total:", "0") +
           statLine("Duration:", "000:00:00") +
           ";--------------------\r\n"
           "\r\n"
           "\r\n";
}

inline std::string titleLine(Columns columns = {}) {
    std::string line = "    Timestamp    \t Channel A \t";
    if (columns.function) line += "  F(A)      \t";
    if (columns.position) line += " A.X       \t  A.Y        \t  A.Size    \t";
    return line + "\r\n";
}

// Row n (from 1): its time and reading, and the further columns asked for.
inline std::string row(int n, Columns columns = {}) {
    char text[200];
    std::snprintf(text, sizeof text, "%17.6f\t %.3e \t", n * 0.25, n * 1e-3);
    std::string line = text;
    if (columns.function) line += " 2.000e-003 \t";
    if (columns.position) line += " 2.5e-001 \t -1.250e+000 \t 3.000e+00 \t";
    return line + "\r\n";
}

// Row n (from 1) of a reading that was not a number: "Over" or "Missed" in the reading's cell.
inline std::string statusRow(int n, const std::string& cell, Columns columns = {}) {
    char text[200];
    std::snprintf(text, sizeof text, "%17.6f\t  %-10s \t", n * 0.25, cell.c_str());
    std::string line = text;
    if (columns.function) {
        std::snprintf(text, sizeof text, "  %-10s \t", cell.c_str());
        line += text;
    }
    return line + "\r\n";
}

// What a log cut short during its run leaves: the unfinished header, the title, 26 whole rows
// (rows 5 and 10 over range, row 15 missed), and the first bytes of row 27 that reached the disk.
inline std::string cutLogText(Columns columns = {}) {
    std::string text = unfinishedHeader() + titleLine(columns);
    for (int n = 1; n <= 26; ++n) {
        text += n == 5 || n == 10 ? statusRow(n, "Over", columns)
                : n == 15         ? statusRow(n, "Missed", columns)
                                  : row(n, columns);
    }
    return text + "         6.750000\t 4.842";
}

inline std::string logText(int rows, Columns columns = {}) {
    std::string text = header("Power", std::to_string(rows)) + titleLine(columns);
    for (int n = 1; n <= rows; ++n) text += row(n, columns);
    return text;
}

// A temporary "\Removable Disk" with its "Log Files" folder.
class LogDisk {
public:
    LogDisk() { std::filesystem::create_directories(folder()); }

    std::filesystem::path folder() const { return m_dir.path() / "Log Files"; }
    // The meter's path of a file in the log folder.
    static std::wstring path(const std::wstring& name) {
        return L"\\Removable Disk\\Log Files\\" + name;
    }
    std::wstring write(const std::string& name, const std::string& content) const {
        std::ofstream(folder() / name, std::ios::binary) << content;
        return path(std::wstring(name.begin(), name.end()));
    }

private:
    testsupport::TempDir m_dir;
    platform::files::MountScope m_mount{L"\\Removable Disk", m_dir.path()};
};

}  // namespace logfixtures
