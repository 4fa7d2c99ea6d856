#pragma once
// Steps the log screen tests share on the screen rig: the files on the rig's removable disk, the
// overlays sent, and readings for the log writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/ScreenRig.h"

namespace screentest {

inline std::filesystem::path logFolder(const ScreenRig& rig) { return rig.runDir() / "disk" / "Log Files"; }

// The files of the log folder, in name order.
inline std::vector<std::filesystem::path> logFiles(const ScreenRig& rig) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(logFolder(rig))) {
        for (const auto& entry : std::filesystem::directory_iterator(logFolder(rig))) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The data rows of a log file: their first text is a number (comment rows start with ';', the
// title row with a word).
inline int dataRows(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && std::isdigit(static_cast<unsigned char>(line[first])))
            ++rows;
    }
    return rows;
}

// How often the overlay view `screen` was sent since the last clearSent.
inline int overlaysSent(const ScreenRig& rig, int screen) {
    const auto sent = rig.sent();
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) {
        return s.kind == Sent::overlay && s.screenNumber == screen;
    }));
}
inline bool sentOverlay(const ScreenRig& rig, int screen) { return overlaysSent(rig, screen) > 0; }

inline void showLogSettings(ScreenRig& rig) {
    rig.requestScreen(Ui::logSettingsScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::logSettingsScreen);
}

// Start on the log settings, Start or Stop on a log display.
inline void startStop(ScreenRig& rig) {
    rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
}

// A second of readings: ten blocks, then the clock moves on (the log status comes once a second).
inline void streamSecond(ScreenRig& rig) {
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); })) << "the head does not stream";
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(rig.streamBlock());
    }
    rig.advance(1000);
}

}  // namespace screentest
