// A head switched on again has forgotten what the meter asked of it while it ran. The take-up
// gives it back what a running measurement depends on: the measuring mode the meter measured in
// (a mode the host chose is not stored on the head), the factors on trial, and an accumulating
// run that was adding, and nothing that no longer runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "AmManagerFixture.h"

namespace {

using sim::head::HeadProfile;
using Texts = AmManagerFixture::Texts;

class AmManagerTakeUpTest : public AmManagerFixture {
protected:
    explicit AmManagerTakeUpTest(HeadProfile profile = HeadProfile::photodiode())
        : AmManagerFixture(std::move(profile)) {}

    // Selects `mode` as the host's "MM" does, relayed without the save that the meter's own
    // choice adds, until it is published.
    void chooseMode(int mode) {
        manager->SendPcMessageToAnalogModule("$MM " + std::to_string(mode), 1);
        processUntil([&] { return manager->measuringMode() == mode; });
        settle();
    }

    // The host's "MZ" 282: off, then on; until the head is published again.
    void cycleThePower() {
        settle();
        forget();
        manager->setHeadPower(false);
        manager->setHeadPower(true);
        processUntil([&] { return events.count("headSettingsChanged") > 0; });
        settle();
    }

    // The position of `command` in the take-up, from its version question on; -1 when missing.
    // (What the head's last event asked for may come before.)
    long positionOf(const std::string& command) const {
        const Texts seen = commands();
        const auto version = std::find(seen.begin(), seen.end(), "$VE\n");
        const auto at = std::find(version, seen.end(), command);
        return at == seen.end() ? -1 : static_cast<long>(at - seen.begin());
    }
};

std::string testName(std::string words) {
    std::replace_if(words.begin(), words.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return words;
}

struct ModeCase {
    const char* name;
    int chosen;
    bool measuring;
    int afterwards;
};

const ModeCase modeCases[] = {
    {"the exposure mode, measuring", 4, true, 4},
    {"the dosage mode, measuring", 10, true, 10},
    {"the power mode it stores, measuring", 2, true, 2},
    // Nothing runs that needs it: the head starts in the mode it stored.
    {"the exposure mode, not measuring", 4, false, 2},
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class ModeGivenBack : public AmManagerTakeUpTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(ModeGivenBack, TheHeadMeasuresInTheModeTheMeterMeasuredIn) {
    const ModeCase& c = GetParam();
    startAndIdentify();
    if (c.chosen != manager->measuringMode()) chooseMode(c.chosen);
    if (c.measuring) manager->startStream(true);
    cycleThePower();

    EXPECT_EQ(manager->measuringMode(), c.afterwards);
    const long given = positionOf("$MM " + std::to_string(c.chosen) + "\n");
    EXPECT_EQ(given >= 0, c.measuring);
    // Ahead of the reading of the settings, which then are those of the mode.
    if (c.measuring) {
        EXPECT_LT(given, positionOf("$MM 0\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeGivenBack, testing::ValuesIn(modeCases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return testName(info.param.name); });

// An accumulating run that was adding is run again once the head streams in its mode; one that was
// paused, cleared or left for a measurement that does not add up is not.
struct RunCase {
    const char* name;
    std::function<void(AmManager&)> run;
    // The measurement goes on in this mode, if another.
    int leftFor;
    bool runAgain;
};

const RunCase runCases[] = {
    {"adding", [](AmManager& m) { m.exposureRun(); }, 0, true},
    {"paused", [](AmManager& m) { m.exposureRun(), m.exposurePause(); }, 0, false},
    {"cleared", [](AmManager& m) { m.exposureRun(), m.exposureInit(); }, 0, false},
    {"left without Stop for the power mode", [](AmManager& m) { m.exposureRun(); }, 2, false},
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class RunGivenBack : public AmManagerTakeUpTest, public testing::WithParamInterface<RunCase> {};

TEST_P(RunGivenBack, OnlyARunThatWasAddingIsRunAgain) {
    const RunCase& c = GetParam();
    startAndIdentify();
    chooseMode(4);
    manager->startStream(true);
    c.run(*manager);
    if (c.leftFor != 0) {
        manager->stopStream();
        chooseMode(c.leftFor);
        manager->startStream(true);
    }
    cycleThePower();
    const long run = positionOf("$__XP R\n");
    EXPECT_EQ(run >= 0, c.runAgain);
    if (c.runAgain) {
        EXPECT_GT(run, positionOf("$AR\n")) << "run again before the head was read";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunGivenBack, testing::ValuesIn(runCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return testName(info.param.name); });

// A factor on trial is written again before the head's factors are read, so the meter reads the
// trial back; a saved factor is the head's own and needs nothing.
class ResponseTrial : public AmManagerTakeUpTest, public testing::WithParamInterface<bool> {
protected:
    ResponseTrial() : AmManagerTakeUpTest(HeadProfile::thermopile()) {}
};

TEST_P(ResponseTrial, AFactorOnTrialIsWrittenAgainAndASavedOneIsNot) {
    const bool saved = GetParam();
    startAndIdentify();
    manager->startStream(true);
    manager->calibrationFactors().response->set(1.5, saved);
    processUntil([&] { return manager->calibrationFactors().response->value() == 1.5; });
    cycleThePower();
    EXPECT_DOUBLE_EQ(manager->calibrationFactors().response->value(), 1.5);
    const long written = positionOf("$RQ 15000\n");
    EXPECT_EQ(written >= 0, !saved);
    if (!saved) {
        EXPECT_LT(written, positionOf("$RQ 0\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResponseTrial, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "saved" : "on_trial"; });

}  // namespace
