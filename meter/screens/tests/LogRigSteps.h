#pragma once
// Steps the log screen tests share on the screen rig: the files on the rig's removable disk, the
// overlays sent, and readings for the log writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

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

// How often the overlay view `screen` was sent since the last clearSent.
inline int overlaysSent(const ScreenRig& rig, int screen) {
    const auto sent = rig.sent();
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) {
        return s.kind == Sent::overlay && s.screenNumber == screen;
    }));
}
inline bool sentOverlay(const ScreenRig& rig, int screen) { return overlaysSent(rig, screen) > 0; }

// A second of readings: ten blocks, then the clock moves on (the log status comes once a second).
inline void streamSecond(ScreenRig& rig) {
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); })) << "the head does not stream";
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(rig.streamBlock());
    }
    rig.advance(1000);
}

}  // namespace screentest
