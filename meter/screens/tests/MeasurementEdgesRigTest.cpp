// Edges of the measurement screens end to end on the screen rig: what a head that reports changed
// settings does to the shown screen, the numeric screen's counts and total, and the needle's label
// formatter as the display thread uses it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/MeasurementRigSteps.h"
#include "meter/screens/tests/ScreenPixels.h"

namespace {

using screentest::shownText;
using screentest::inMode;
using screentest::readingsSeen;
using screentest::ScreenRig;
using screentest::Sent;
using screentest::stream;
using screentest::streamLines;
using screentest::withScreens;
using sim::head::HeadProfile;
using sim::head::ValueSequence;

HeadProfile thermopileReading(double value) {
    HeadProfile head = HeadProfile::thermopile();
    head.values = ValueSequence::constant(value);
    return head;
}

// The head reports that a setting changed (here: the host sets the measuring mode), and the meter
// has read its settings again.
void headSettingsChangeTo(ScreenRig& rig, int mode) {
    const std::uint32_t before = rig.ui().sequence();
    rig.head().clearCalls();
    rig.brain().setMeasuringModeFromHost(mode, 0);
    ASSERT_TRUE(rig.awaitHeadCommand("$MM " + std::to_string(mode)));
    // The event rides on the next stream block; the meter then asks for it and reads the settings.
    for (int i = 0; i < 50 && rig.ui().sequence() == before; ++i) stream(rig, 1);
    ASSERT_NE(rig.ui().sequence(), before) << "the screen never heard of the change";
}

// ---- a head whose settings change under the screen ----

TEST(SensorChange, KeepingTheModeRefillsTheScreenWithANewSequenceAndRelayout) {
    ScreenRig rig(withScreens(thermopileReading(1.5), 0));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::barChartScreen);
    stream(rig, 3);
    const std::uint32_t before = rig.ui().sequence();
    rig.clearSent();
    headSettingsChangeTo(rig, 2);
    EXPECT_EQ(rig.shownScreen(), Ui::barChartScreen) << "the screen was replaced";
    const std::vector<Sent> sent = rig.sent();
    const auto refill = std::find_if(sent.begin(), sent.end(), [](const Sent& s) {
        return s.kind == Sent::params && s.relayout;
    });
    ASSERT_NE(refill, sent.end()) << "no relayout";
    EXPECT_GT(refill->sequence, before);
    EXPECT_EQ(refill->sequence, rig.ui().sequence());
    // Every common parameter comes again.
    for (const std::wstring* key : {&ScreenKey::NumericReading, &ScreenKey::ScaleMax, &ScreenKey::ZoomCommand,
                                    &ScreenKey::OffsetCommand, &ScreenKey::IsFunctionMenuVisible}) {
        EXPECT_TRUE(refill->has(*key)) << std::string(key->begin(), key->end());
    }
    EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), [](const Sent& s) { return s.kind == Sent::screen; }));
}

TEST(SensorChange, ANewModeLeavesForTheScreenOfThatMode) {
    ScreenRig rig(withScreens(inMode(HeadProfile::beamPosition(), {2, 3, 5, 14}, 2), 0, 5));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::barChartScreen);
    stream(rig, 2);
    headSettingsChangeTo(rig, 5);
    EXPECT_EQ(rig.shownScreen(), Ui::positionScreen);
    EXPECT_EQ(rig.ui().currentScreenGroup(), UiManager::measurement);
}

TEST(SensorChange, TheNumericScreenClearsItsStatisticsTextsBeforeItRefills) {
    ScreenRig rig(withScreens(thermopileReading(1.5), 3));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::numericScreen);
    stream(rig, 8);
    rig.advance(500);
    ASSERT_EQ(shownText(rig, ScreenKey::MaxValue), L"1.500W");
    rig.clearSent();
    headSettingsChangeTo(rig, 2);
    const std::vector<Sent> sent = rig.sent();
    const auto cleared = std::find_if(sent.begin(), sent.end(), [](const Sent& s) { return s.has(ScreenKey::MaxValue); });
    ASSERT_NE(cleared, sent.end());
    EXPECT_EQ(cleared->text(ScreenKey::MaxValue), L"");
    EXPECT_EQ(cleared->text(ScreenKey::MinValue), L"");
    EXPECT_EQ(cleared->text(ScreenKey::ReadingAverageValue), L"");
    EXPECT_EQ(cleared->text(ScreenKey::StdValue), L"");
    EXPECT_EQ(cleared->text(ScreenKey::OverrangeValue), L"0");
    EXPECT_EQ(cleared->text(ScreenKey::TotalValue), L"0");
    const auto refill = std::find_if(sent.begin(), sent.end(), [](const Sent& s) { return s.relayout; });
    ASSERT_NE(refill, sent.end());
    EXPECT_LT(cleared - sent.begin(), refill - sent.begin()) << "the texts were cleared after the refill";
    EXPECT_EQ(cleared->sequence, refill->sequence - 1) << "each comes with a new sequence number";

    // The statistics go on on the refilled screen, and its Reset still answers.
    stream(rig, 4);
    rig.advance(500);
    EXPECT_EQ(shownText(rig, ScreenKey::MaxValue), L"1.500W");
    EXPECT_NE(shownText(rig, ScreenKey::TotalValue), L"0");
    rig.select(rig.commandIndex(ScreenKey::ResetCommand));
    rig.advance(500);
    EXPECT_EQ(shownText(rig, ScreenKey::TotalValue), L"0");
}

TEST(SensorChange, AHeadWithoutAMeasuringModeSettingIsSentToTheInstrumentSettings) {
    ScreenRig rig(withScreens(HeadProfile::pyroelectricEnergy(), 0));
    ASSERT_EQ(rig.brain().headSettings().mode, nullptr);
    rig.requestScreen(Ui::defaultScreen);
    EXPECT_EQ(rig.shownScreen(), Ui::instrumentSettingsScreen);
}

// ---- the display reading under a status word ----

// An out-of-range or saturated reading has no number on the plain screens; in the accumulating
// modes the accumulated figure stays readable beside the status.
TEST(StatusWordReading, OnlyTheAccumulatingModesKeepANumberBesideTheStatus) {
    const struct {
        const char* name;
        HeadProfile head;
        const char* valid;
        bool keepsNumber;
    } cases[] = {
        {"power on the bar graph", thermopileReading(1.0), "*1.00000E+00", false},
        {"a dose", inMode(HeadProfile::photodiode(), {2, 4, 10, 16}, 10), "*1.00000E-03 10", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(withScreens(c.head, 0));
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); }));
        if (rig.shownScreen() == Ui::dosageScreen) rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
        const std::pair<const char*, const wchar_t*> lines[] = {
            {c.valid, L""}, {"*Over", L"Over"}, {"*over", L"over"}, {"*SAT", L"SAT"}};
        for (const auto& [line, status] : lines) {
            SCOPED_TRACE(line);
            const bool valid = line == c.valid;
            rig.head().queueStreamBlock(std::string("@") + line + "\r\n");
            // Until the screen shows the line's status (and a valid line's number), then past the
            // display's averaging.
            for (int i = 0; i < 100 && (shownText(rig, ScreenKey::ReadingStatus) != status ||
                                        (valid && shownText(rig, ScreenKey::NumericReading).empty()));
                 ++i) {
                rig.advance(70);
            }
            ASSERT_EQ(shownText(rig, ScreenKey::ReadingStatus), status);
            for (int i = 0; i < 10; ++i) rig.advance(70);
            EXPECT_EQ(shownText(rig, ScreenKey::NumericReading).empty(), !valid && !c.keepsNumber);
            EXPECT_EQ(shownText(rig, ScreenKey::ReadingUnits).empty(), !valid && !c.keepsNumber);
        }
    }
}

// ---- the head's unit ----

// The screens show the unit the head reports: joules while a thermopile measures energy, watts
// again in its power modes.
TEST(HeadUnit, AThermopileMeasuringEnergyShowsJoules) {
    const struct {
        int mode;
        const wchar_t* unit;
    } cases[] = {{3, L"J"}, {2, L"W"}, {14, L"W"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ScreenRig rig(withScreens(inMode(thermopileReading(1.5), {2, 3, 14}, c.mode), 0));
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::barChartScreen);
        stream(rig, 3);
        rig.advance(500);
        EXPECT_EQ(rig.brain().units(), c.unit);
        EXPECT_EQ(shownText(rig, ScreenKey::NumericReading), L"1.500");  // on the 3 W range
        EXPECT_EQ(shownText(rig, ScreenKey::ReadingUnits), c.unit);
    }
}

// ---- numeric ----

// `count` copies of a stream line, as few blocks as the driver's buffer allows, each read by the
// meter before the next.
void streamMany(ScreenRig& rig, const std::string& line, int count) {
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); }));
    const int perBlock = static_cast<int>(1000 / (line.size() + 2));
    while (count > 0) {
        const int lines = std::min(count, perBlock);
        std::string block = "@";
        for (int i = 0; i < lines; ++i) block += line + "\r\n";
        const std::uint64_t before = readingsSeen(rig);
        rig.head().queueStreamBlock(block);
        ASSERT_TRUE(rig.runUntil([&] { return readingsSeen(rig) >= before + static_cast<std::uint64_t>(lines); },
                                 std::chrono::seconds(20)))
            << "the meter read " << readingsSeen(rig) - before << " of " << lines;
        count -= lines;
    }
}

TEST(NumericCounts, CountsFromAThousandAreWrittenWithAPrefix) {
    ScreenRig rig(withScreens(thermopileReading(1.5), 3));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::numericScreen);
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); }));
    rig.select(rig.commandIndex(ScreenKey::ResetCommand));
    const struct {
        int valid;
        int over;
        const wchar_t* total;
        const wchar_t* overrange;
    } steps[] = {
        // Counts so far after each step.
        {999, 999, L"999", L"999"},
        {1, 0, L"1.000k", L"999"},
        {0, 1, L"1.000k", L"1.000k"},
        {234, 0, L"1.234k", L"1.000k"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.valid) + " + " + std::to_string(step.over));
        streamMany(rig, "*1.00000E+00", step.valid);
        streamMany(rig, "*Over", step.over);
        rig.advance(500);
        EXPECT_EQ(shownText(rig, ScreenKey::TotalValue), step.total);
        EXPECT_EQ(shownText(rig, ScreenKey::OverrangeValue), step.overrange);
    }
}

TEST(NumericTotal, ShownInTheEnergyModeAndForThePyroelectricPowerHead) {
    const struct {
        const char* name;
        HeadProfile head;
        bool total;
    } cases[] = {
        {"thermopile measuring power", inMode(HeadProfile::thermopile(), {2, 3, 14}, 2), false},
        {"thermopile measuring energy", inMode(HeadProfile::thermopile(), {2, 3, 14}, 3), true},
        {"photodiode measuring power", HeadProfile::photodiode(), false},
        {"pyroelectric power head (type 11) measuring power", HeadProfile::pyroelectricPower(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(withScreens(c.head, 3));
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::numericScreen);
        EXPECT_EQ(rig.lastScreen().flag(ScreenKey::ShowTotal), c.total);
        // The row under "Over range" is drawn, label and figure, exactly where the flag says.
        stream(rig, 5);
        rig.advance(500);
        constexpr RECT labelArea{4, 186, 110, 202};
        constexpr RECT figureArea{110, 186, 316, 202};
        const screentest::ScreenPicture picture;
        EXPECT_EQ(picture.count(labelArea, screentest::ink) > 0, c.total) << "label";
        EXPECT_EQ(picture.count(figureArea, screentest::ink) > 0, c.total) << "figure";
    }
}

// ---- needle ----

TEST(NeedleFormatter, EachScaleComesWithAFreshFormatterThatOutlivesTheScreen) {
    ScreenRig rig(withScreens(thermopileReading(1.5), 1));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::needleScreen);
    stream(rig, 3);
    using Formatter = Ui::ScreenParamValue::NumberFormatter;
    const Sent needle = rig.lastScreen();
    const Formatter* first = needle.get<Formatter>(ScreenKey::LabelFormatter);
    ASSERT_TRUE(first && !first->empty());
    const Formatter before = *first;

    // A settings change brings a new scale (and a new exponent) and with it a new formatter.
    rig.clearSent();
    rig.brain().setScaleFactor(1000.0);
    stream(rig, 3);
    const auto scale = rig.lastWith(ScreenKey::LabelFormatter);
    ASSERT_TRUE(scale) << "no fresh formatter with the new scale";
    const Formatter after = *scale->get<Formatter>(ScreenKey::LabelFormatter);
    const auto maximum = rig.lastWith(ScreenKey::ScaleMax);
    ASSERT_TRUE(maximum);
    const double top = maximum->number(ScreenKey::ScaleMax);
    EXPECT_DOUBLE_EQ(top, 3000.0);  // the head's 3 W range, times 1000
    EXPECT_EQ(after(top), maximum->text(ScreenKey::ScaleMaxText));
    // 3 kW: the label is written at the new scale's exponent, which the first formatter does not know.
    EXPECT_EQ(after(top), L"3");
    EXPECT_NE(before(top), after(top));

    // The screen goes; the display may still draw with either formatter on its own thread.
    const std::wstring oldLabel = before(30.0);
    const std::wstring newLabel = after(top);
    rig.requestScreen(Ui::mainMenuScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::mainMenuScreen);
    std::wstring oldLater;
    std::wstring newLater;
    std::thread display([&] {
        for (int i = 0; i < 100; ++i) {
            oldLater = before(30.0);
            newLater = after(top);
        }
    });
    rig.advance(200);
    display.join();
    EXPECT_EQ(oldLater, oldLabel);
    EXPECT_EQ(newLater, newLabel);
}

// The needle screen, its persistence switched on once `first` has brought the first readings.
void persistOnTheNeedle(ScreenRig& rig, const std::function<void()>& first) {
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::needleScreen);
    first();
    rig.select(rig.commandIndex(ScreenKey::PersistCommand));
}

// The screen is refreshed every 66 ms, the head may send many readings in between: a low and a
// high one that come and go between two refreshes are both kept, as texts and as needles.
TEST(NeedlePersistence, ReadingsBetweenTwoRefreshesAllCount) {
    ScreenRig rig(withScreens(thermopileReading(1.0), 1));
    persistOnTheNeedle(rig, [&] { streamLines(rig, {"*1.00000E+00"}); });
    rig.clearSent();
    ASSERT_TRUE(rig.awaitHeadThread());
    rig.head().queueStreamBlock("@*1.00000E+00\n*5.00000E-01\n*2.00000E+00\n*1.00000E+00\n");
    ASSERT_TRUE(rig.awaitHeadThread());
    rig.advance(70);
    EXPECT_DOUBLE_EQ(screentest::shownNumber(rig, ScreenKey::GraphicReading), 1.0);
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingMin), L"0.50");
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingMax), L"2.00");
    EXPECT_DOUBLE_EQ(screentest::shownNumber(rig, ScreenKey::ReadingMinValue), 0.5);
    EXPECT_DOUBLE_EQ(screentest::shownNumber(rig, ScreenKey::ReadingMaxValue), 2.0);
}

// On AUTO the gauge shows the range the head measures on: a spike that makes the head go up a
// range and back moves the scale there and back, and keeps its place among the extremes.
TEST(NeedlePersistence, ARangeChangeOnAutoKeepsTheExtremes) {
    HeadProfile head = HeadProfile::thermopile();  // AUTO 30W 3W 300mW, AUTO selected
    head.values = ValueSequence::list({{1.5, ""}, {1.5, ""}, {5.0, ""}, {1.5, ""}, {1.5, ""}});
    ScreenRig rig(withScreens(head, 1));
    persistOnTheNeedle(rig, [&] { stream(rig, 1); });  // down to the 3 W range
    EXPECT_DOUBLE_EQ(rig.lastWith(ScreenKey::ScaleMax)->number(ScreenKey::ScaleMax), 3.0);
    rig.head().clearCalls();
    stream(rig, 4);
    ASSERT_EQ(rig.headCommandCount("$GU"), 2u) << "the head did not go up a range and back";
    EXPECT_DOUBLE_EQ(rig.lastWith(ScreenKey::ScaleMax)->number(ScreenKey::ScaleMax), 3.0);
    // Written at the 3 W range's digits.
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingMin), L"1.500");
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingMax), L"5.000");
    EXPECT_DOUBLE_EQ(screentest::shownNumber(rig, ScreenKey::ReadingMaxValue), 5.0);
}

TEST(NeedlePersistence, ANewScaleClearsTheExtremesAndTrackingStartsAgain) {
    ScreenRig rig(withScreens(thermopileReading(1.0), 1));
    persistOnTheNeedle(rig, [&] { streamLines(rig, {"*1.00000E+00"}); });
    streamLines(rig, {"*2.00000E+00", "*5.00000E-01"});
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingMin), L"0.50");
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingMax), L"2.00");

    rig.brain().setScaleFactor(2.0);
    rig.clearSent();
    for (int i = 0; i < 20 && !rig.lastWith(ScreenKey::ScaleMax); ++i) rig.advance(70);
    const auto scale = rig.lastWith(ScreenKey::ScaleMax);
    ASSERT_TRUE(scale) << "no new scale";
    EXPECT_DOUBLE_EQ(scale->number(ScreenKey::ScaleMax), 60.0);
    const std::vector<Sent> sent = rig.sent();
    const auto cleared = std::find_if(sent.begin(), sent.end(), [](const Sent& s) {
        return s.has(ScreenKey::ReadingMin) && s.text(ScreenKey::ReadingMin).empty();
    });
    ASSERT_NE(cleared, sent.end()) << "the extremes were not cleared with the new scale";
    EXPECT_EQ(cleared->text(ScreenKey::ReadingMax), L"");

    // Tracking starts again: the old maximum of 2.00 is gone, and the next reading (1.50 in the
    // new scale) is the largest since.
    streamLines(rig, {"*7.50000E-01"});
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingMax), L"1.50");
}

}  // namespace
