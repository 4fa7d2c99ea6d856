// Readings around a change of the head's range, end to end through the rig: a thermopile on AUTO
// meets a spike that takes it to a higher range and back, the meter fetches the head's events and
// asks for the range in use while the readings stream on, and a log by hand keeps every reading.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/LogRigSteps.h"

namespace {

using screentest::fileText;
using screentest::logFiles;
using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::showLogSettings;
using screentest::startStop;

constexpr int samplePeriodMs = 50;
constexpr double spike = 5.0;
constexpr double dip = 0.5;
constexpr double level = 1.5;

// 199 readings of 1.5 W, a 5 W spike (above the 3 W range: the head goes up to 30 W and comes
// back with the next reading), 199 of 1.5 W and a 0.5 W dip (on the same range).
sim::head::ValueSequence spikeAndDip() {
    std::vector<sim::head::StreamValue> values(199, {level, ""});
    values.push_back({spike, ""});
    values.insert(values.end(), 199, {level, ""});
    values.push_back({dip, ""});
    return sim::head::ValueSequence::list(std::move(values));
}

struct Row {
    double seconds;
    double value;
};

// The data rows of a log file: the time stamp and the reading.
std::vector<Row> rows(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<Row> found;
    for (std::string line; std::getline(in, line);) {
        Row row{};
        if (!line.empty() && line[0] != ';' &&
            std::sscanf(line.c_str(), "%lf %lf", &row.seconds, &row.value) == 2) {
            found.push_back(row);
        }
    }
    return found;
}

TEST(RangeChangeRig, ALogKeepsEveryReadingAroundTheHeadsRangeChanges) {
    RigOptions options;
    options.head.values = spikeAndDip();
    ScreenRig rig(options);
    showLogSettings(rig);
    rig.select(rig.commandIndex(ScreenKey::StopModeCommands, 0));
    rig.select(rig.commandIndex(ScreenKey::StoreAllReadingsCommands, 0));
    startStop(rig);
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); })) << "the head does not stream";

    const int readings = 400;
    rig.head().clearCalls();
    for (int i = 0; i < readings; ++i) {
        ASSERT_TRUE(rig.streamBlock()) << "reading " << i;
        rig.advance(samplePeriodMs);
    }
    // The head left its 30 W range for 3 W with the first reading, went up for the spike and back.
    EXPECT_EQ(rig.headCommandCount("$GU"), 3u);
    startStop(rig);

    const auto files = logFiles(rig);
    ASSERT_EQ(files.size(), 1u);
    const std::vector<Row> logged = rows(files.front());
    ASSERT_EQ(logged.size(), static_cast<std::size_t>(readings)) << fileText(files.front());
    const auto rowsOf = [&](double value) {
        return std::count_if(logged.begin(), logged.end(),
                             [&](const Row& r) { return r.value == value; });
    };
    EXPECT_EQ(rowsOf(spike), 1);
    EXPECT_EQ(rowsOf(dip), 1);
    EXPECT_EQ(rowsOf(level), readings - 2);
    for (std::size_t i = 1; i < logged.size(); ++i) {
        const double gap = logged[i].seconds - logged[i - 1].seconds;
        EXPECT_NEAR(gap, samplePeriodMs / 1000.0, 1e-6) << "between rows " << i - 1 << " and " << i;
    }
    EXPECT_NE(fileText(files.front()).find(";Max:5.000W"), std::string::npos)
        << fileText(files.front());
}

}  // namespace
