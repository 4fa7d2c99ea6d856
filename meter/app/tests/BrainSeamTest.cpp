// The mediator's own state and its rules for the screens and the host, over the recording
// stand-ins; no head is attached (the measurement manager reports "no sensor").

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "meter/app/tests/BrainFixture.h"
#include "meter/app/tests/RecordingBrain.h"
#include "meter/core/ParameterTable.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Debug.h"

namespace {

class BrainSeamTest : public testing::Test {
protected:
    // Must stay above the mediator: its constructor stops the clock and registers the parameters
    // and texts before the mediator is built, and it is destroyed after it.
    MeterEnvironment m_environment;
    RecordingBrain m_brain;
    RecordingUiManager& ui() { return m_brain.uiManager(); }
    RecordingPcCommsManager& host() { return m_brain.pcCommsManager(); }
};

bool isNan(double value) { return std::isnan(value); }

// The frequency must be NaN and not 0, because 0 is a real answer for a head whose pulses come too
// slowly.
bool isEmptyReading(const HeadReading& r) {
    return r.time == 0 && r.channelValue == 0.0 && r.value == 0.0 && r.status == 0 &&
           isNan(r.frequency);
}

TEST_F(BrainSeamTest, StatisticsQueriesWithoutAMeasurementAnswerEmpty) {
    RecordingBrain& b = m_brain;
    struct Case {
        const char* query;
        std::function<bool()> empty;
    };
    // The queries are only stored here and run after the setters below, so a setter that left
    // something behind would show up in an answer.
    const Case cases[] = {
        {"currentRangeScale", [&] { return isEmptyReading(b.currentRangeScale()); }},
        {"baseRangeScale", [&] { return isEmptyReading(b.baseRangeScale()); }},
        {"lastRangeScale", [&] { return isEmptyReading(b.lastRangeScale()); }},
        {"activeMathFunction", [&] { return b.activeMathFunction() == 0; }},
        {"currentReading", [&] { return isEmptyReading(b.currentReading()); }},
        {"averagedReading", [&] { return isEmptyReading(b.averagedReading()); }},
        {"frequency", [&] { return isNan(b.frequency()); }},
        {"isEnergyReady", [&] { return !b.isEnergyReady(); }},
        {"lastPosition",
         [&] {
             // An empty position is marked by the time -1, unlike an empty reading, whose time is
             // 0.
             PositionReading p = b.lastPosition();
             return isNan(p.x) && isNan(p.y) && isNan(p.size) && p.time == -1;
         }},
        {"isAverageAvailable", [&] { return !b.isAverageAvailable(); }},
        {"headOffset", [&] { return isNan(b.headOffset()); }},
        {"isOffsetAvailable", [&] { return !b.isOffsetAvailable(); }},
        {"offset", [&] { return isNan(b.offset()); }},
        {"isScaleFactorAvailable", [&] { return !b.isScaleFactorAvailable(); }},
        {"scaleFactor", [&] { return isNan(b.scaleFactor()); }},
        {"isNormalizeAvailable", [&] { return !b.isNormalizeAvailable(); }},
        {"normalizeReference", [&] { return isNan(b.normalizeReference()); }},
        {"isDensityAvailable", [&] { return !b.isDensityAvailable(); }},
        {"densitySettings", [&] { return b.densitySettings().which() == 0; }},
        {"dbmReference", [&] { return isNan(b.dbmReference()); }},
        {"lastPulse",
         [&] {
             HeadPulse p = b.lastPulse();
             return isEmptyReading(p) && p.trailingInteger == 0 && p.middleInteger == 0;
         }},
        {"statistics",
         [&] {
             StatisticsSnapshot s = b.statistics();
             return isNan(s.minimum) && isNan(s.maximum) && isNan(s.mean) &&
                    isNan(s.standardDeviation) && s.count == 0 && s.overrangeCount == 0;
         }},
    };
    // The setters do nothing without statistics.
    b.setOffset(1.0);
    b.setOffsetFromReading();
    b.setScaleFactor(2.0);
    b.setNormalizeReference(2.0);
    b.setNormalizeFromReading();
    b.setDensitySettings(Density::Circle{2.0});
    b.setDbmReference(3.0);
    b.setDbmFromReading();
    b.clearDbm();
    b.resetStatistics();
    b.zeroFromReading();
    b.clearHeadOffset();
    for (const Case& c : cases) {
        EXPECT_TRUE(c.empty()) << c.query;
    }
    // Neither the queries nor the setters may create the statistics as a side effect, or tell the
    // screens of a reading that never came.
    EXPECT_FALSE(b.calculations());
    EXPECT_EQ(ui().count("newReading"), 0u);
}

TEST_F(BrainSeamTest, ZeroingThroughTheScreensAndTheHost) {
    // The states seen here are 0 before any zeroing, 1 running, 2 aborted, 3 saved, 4 completed
    // and 5 failed. The calls from the host return the state they leave behind, except the start,
    // which returns whether it was accepted.
    EXPECT_EQ(m_brain.zeroingState(), 0);
    EXPECT_EQ(m_brain.saveZeroingFromHost(), 0);  // nothing completed: unchanged
    EXPECT_EQ(m_brain.abortZeroingFromHost(), 0);
    EXPECT_TRUE(m_brain.startZeroingFromHost());
    EXPECT_EQ(ui().group, 4);
    EXPECT_EQ(m_brain.zeroingState(), 1);
    EXPECT_FALSE(m_brain.startZeroingFromHost());  // already running: nothing changes
    EXPECT_EQ(ui().count("zeroingStarted"), 1u);
    m_brain.abortZeroingIfRunning();
    EXPECT_EQ(m_brain.zeroingState(), 2);
    EXPECT_EQ(ui().count("abortStarted"), 0u);  // the screens are not told
    // Aborting when nothing runs keeps state 2; it does not go back to 0.
    m_brain.abortZeroingIfRunning();
    EXPECT_EQ(m_brain.zeroingState(), 2);

    // An aborted zeroing can be started again. This time the abort comes from the host, and that
    // one is announced to the screens.
    m_brain.startZeroing();
    EXPECT_EQ(m_brain.abortZeroingFromHost(), 2);
    EXPECT_EQ(ui().count("abortStarted"), 1u);
    m_brain.zeroingFailed();
    EXPECT_EQ(m_brain.zeroingState(), 5);
    // Completion is taken over even from the failed state, 5 to 4, and only then does saving lead
    // to 3.
    m_brain.zeroingCompleted();
    EXPECT_EQ(m_brain.zeroingState(), 4);
    EXPECT_EQ(m_brain.saveZeroingFromHost(), 3);
    EXPECT_EQ(ui().count("zeroingSaved"), 1u);
    EXPECT_EQ(ui().count("zeroingFailed"), 1u);
    EXPECT_EQ(ui().count("zeroingCompleted"), 1u);
}

TEST_F(BrainSeamTest, MeasuringModeFromTheHost) {
    struct Case {
        std::int32_t group;
        std::int32_t mode;
        // Empty where the mediator names no mode in return; the screens are still sent to group 2
        // in those rows.
        std::optional<std::int32_t> answer;
        std::int32_t groupAfter;
    };
    // Without a head the measuring mode is 1.
    const Case cases[] = {
        {0, 0, 1, 0}, {2, 0, 1, 2}, {5, 0, 1, 5},
        {0, 1, 1, 0}, {2, 1, 1, 0}, {5, 1, 1, 0},
        {0, 3, std::nullopt, 2}, {2, 3, std::nullopt, 2}, {9, 16, std::nullopt, 2},
    };
    // Mode 0 leaves the group alone, mode 1 leads to group 0 and the other modes to group 2. So
    // group 5 with mode 1 ends in group 0 after one recorded call, while group 2 with mode 3 stays
    // where it is with none.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " mode " << c.mode);
        ui().group = c.group;
        // Cleared for each row, so that the number of calls below belongs to this row alone.
        ui().clear();
        EXPECT_EQ(m_brain.setMeasuringModeFromHost(c.mode, 2), c.answer);
        EXPECT_EQ(ui().group, c.groupAfter);
        // A screen change only when the group is not the one asked for.
        EXPECT_EQ(ui().calls.size(), c.group == c.groupAfter ? 0u : 1u);
    }
}

TEST_F(BrainSeamTest, HeadEventsWaitForTheHost) {
    // No pending event: an empty text, and the reminder stops all the same.
    EXPECT_EQ(m_brain.takeHeadEventText(), "");
    m_brain.filterChanged();
    // The reminder repeats every second until the host takes the text: two seconds give two
    // reports, and the third second, after the text was taken, adds none.
    m_environment.advance(m_brain, 1000);
    m_environment.advance(m_brain, 1000);
    EXPECT_EQ(host().count("reportEvent"), 2u);
    EXPECT_EQ(m_brain.takeHeadEventText(), "FILTER CHANGED");
    m_environment.advance(m_brain, 1000);
    EXPECT_EQ(host().count("reportEvent"), 2u);
    EXPECT_EQ(m_brain.takeHeadEventText(), "");
}

TEST_F(BrainSeamTest, ASensorChangeRestartsTheApplicationAndOutranksAFilterChange) {
    platform::kernel::DebugCapture debug;
    // Set before the sensor change, because the restart resets the host's state and must then
    // restore what was on.
    host().eventReporting = true;
    m_brain.sensorChanged();
    EXPECT_TRUE(debug.contains(
        L"MESSAGE: ==================================== !!! RestartApplication !!! in '.\\Brain' "
        L"at line 1238\r\n"));
    // The host's state is reset, then event reporting comes back with an event at once.
    EXPECT_EQ(host().calls, (std::vector<std::string>{"resetHostState", "setEventReportingOn",
                                                      "reportEvent"}));
    // Screens: restartHead and setPcControl(false) each start them again.
    EXPECT_EQ(ui().count("start"), 3u);
    EXPECT_EQ(ui().count("freezeKeypad 0"), 1u);
    m_brain.filterChanged();
    EXPECT_EQ(m_brain.takeHeadEventText(), "SENSOR CHANGED");
    // The filter change was dropped, not queued behind the sensor change: one text is handed out,
    // then nothing is pending.
    EXPECT_EQ(m_brain.takeHeadEventText(), "");
}

TEST_F(BrainSeamTest, StreamLinesToTheHost) {
    platform::kernel::DebugCapture debug;
    // USB not connected and the stream on USB: dropped.
    m_brain.streamToHost("*1.0\n");
    EXPECT_TRUE(host().streams.empty());
    host().destination = 2;
    // One short of the hundred lines after which the free memory is printed. The line dropped
    // above must not count, or the 99th here would already print it.
    for (int i = 0; i < 99; ++i) m_brain.streamToHost("*1.0\n");
    EXPECT_FALSE(debug.contains(L"Available Memory"));
    m_brain.streamToHost("*1.0\n");
    EXPECT_EQ(host().streams.size(), 100u);
    EXPECT_EQ(debug.count(L"Available Memory: 0x"), 1u);
    EXPECT_TRUE(debug.contains(L"00:00:00 Available Memory: 0x"));
    host().destination = 1;
    m_brain.usbConnectionChanged(true);
    for (int i = 0; i < 100; ++i) m_brain.streamToHost("*2.0\n");
    EXPECT_EQ(host().streams.size(), 200u);
    EXPECT_EQ(debug.count(L"Available Memory: 0x"), 2u);
}

TEST_F(BrainSeamTest, TheBatteryManagerReachesTheScreens) {
    m_environment.board().setBattery(3500, 0, false);
    // -1 stands for a level not yet known; the board's values are seen only once the clock has
    // moved on.
    EXPECT_EQ(m_brain.batteryLevelIndex(), -1);
    m_environment.advance(m_brain, 2000);
    EXPECT_EQ(m_brain.batteryLevelIndex(), 2);
    EXPECT_EQ(ui().count("powerStatusChanged"), 1u);
    m_environment.board().setBattery(3500, 20000, true);
    m_environment.advance(m_brain, 2000);
    // The battery value is still 3500, yet the index goes from 2 to 7, so it depends on the
    // external power as well as on the battery.
    EXPECT_EQ(m_brain.batteryLevelIndex(), 7);
    EXPECT_TRUE(m_brain.isExternalPowerConnected());
    EXPECT_EQ(m_brain.batteryValue(), 3500);
    m_brain.setChargerDisabled(true);
    EXPECT_TRUE(m_brain.isChargerDisabled());
}

TEST_F(BrainSeamTest, InstrumentTexts) {
    EXPECT_EQ(m_brain.softwareVersionText(), L"1.41");
    // Written after the mediator was built: its answers must follow the parameter store and not a
    // value from its start.
    ParameterStore::setInt(ParameterId::serialNumber, 4711, false);
    EXPECT_EQ(m_brain.serialNumberText(), L"4711");
    EXPECT_FALSE(m_brain.isHardwareType2());
    ParameterStore::setInt(ParameterId::hardwareType, 2, false);
    EXPECT_TRUE(m_brain.isHardwareType2());
    EXPECT_TRUE(m_brain.isUsbSupported());
    // No cycle reported: no frequency, and nothing to divide by.
    EXPECT_TRUE(std::isnan(m_brain.lowFreqPowerFrequency()));
    m_brain.setBaudRate(57600);
    EXPECT_EQ(host().count("setBaudRate 57600"), 1u);
}

TEST_F(BrainSeamTest, LogSettingsArePersistedAndReloaded) {
    LogSettings settings = m_brain.logSettings();
    EXPECT_EQ(settings.stopMode, 0);  // a blank EEPROM validates to manual stop
    EXPECT_EQ(settings.pointCount, 10000);
    EXPECT_EQ(settings.durationSeconds, 60);
    EXPECT_TRUE(settings.firstSamplePending);
    settings = LogSettings{};
    // These values differ from the blank EEPROM's, such as 1234 points against 10000 and 99
    // seconds against 60, so a reload that fell back to those would fail below.
    settings.stopMode = 2;
    settings.sampling = 3;
    settings.groupMode = 2;
    settings.groupSize = 4;
    settings.pointCount = 1234;
    settings.durationSeconds = 99;
    settings.intervalSeconds = 7;
    m_brain.setLogSettings(settings);
    ParameterStore::registerParameters();  // from the EEPROM again
    // A new mediator is needed, since the first one could answer from the settings it was just
    // given.
    RecordingBrain second;
    const LogSettings reloaded = second.logSettings();
    EXPECT_EQ(reloaded.stopMode, 2);
    EXPECT_EQ(reloaded.sampling, 3);
    EXPECT_EQ(reloaded.groupMode, 2);
    EXPECT_EQ(reloaded.groupSize, 4);
    EXPECT_EQ(reloaded.pointCount, 1234);
    EXPECT_EQ(reloaded.durationSeconds, 99);
    EXPECT_EQ(reloaded.intervalSeconds, 7);
}

TEST_F(BrainSeamTest, LoggingNeedsADiskAndAPowerHead) {
    // Filled beforehand to show that a failed query empties the path and does not leave the old
    // text in it.
    std::wstring path = L"x";
    EXPECT_FALSE(m_brain.logFolder(path));
    EXPECT_EQ(path, L"");
    EXPECT_EQ(m_brain.checkLogDisk(), 0u);
    EXPECT_FALSE(m_brain.nextLogFileName(path));
    EXPECT_FALSE(m_brain.startLogging());
    EXPECT_TRUE(m_brain.listLogFiles().empty());
    testsupport::TempDir disk;
    // Declared after the folder it maps, so the mount is taken away before the folder is deleted.
    platform::files::MountScope mount(L"\\Removable Disk", disk.path());
    EXPECT_TRUE(m_brain.logFolder(path));
    EXPECT_EQ(path, L"\\Removable Disk\\Log Files");
    // Without a power head there is no log.
    EXPECT_FALSE(m_brain.nextLogFileName(path));
    EXPECT_FALSE(m_brain.startLogging());
    EXPECT_FALSE(m_brain.log().isLogging());
}

TEST_F(BrainSeamTest, StoppingWithoutALogStillReportsTheStatus) {
    m_brain.stopLogging(1);
    ASSERT_EQ(ui().statuses.size(), 1u);
    // The second value tells the screens whether a log is running; 0 lets them leave the logging
    // state even when there was nothing to stop.
    EXPECT_EQ(ui().statuses[0].second, 0);
    LogStatus status;
    status.percentDone = 42;
    m_brain.reportLogStatus(status);
    ASSERT_EQ(ui().statuses.size(), 2u);
    EXPECT_EQ(ui().statuses[1].first.percentDone, 42);
}

TEST(BrainClock, TimersStillFireAfterAStateResetPastTheTickWrap) {
    // The 32-bit tick count wraps 501 ms after this start, so a timer of 1000 ms falls due 499 ms
    // beyond the wrap.
    MeterEnvironment environment(0xFFFFFFFFULL - 500);
    RecordingBrain brain;
    // A manual-reset event stays set once the timer has run, so the waits of 0 ms below merely
    // look at it.
    platform::UniqueHandle<> fired(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Timer timer(static_cast<UiManagerOutInterface&>(brain));
    timer.start([&] { SetEvent(fired.get()); }, 1000);
    environment.advance(brain, 800);  // past the wrap of the 32-bit tick count
    brain.restartHead();              // resets the mediator's state
    // Brings the total to 999 ms, one short of the due time: a reset that lost the wrap could make
    // the timer fire early here, or not at all in the next step.
    environment.advance(brain, 199);
    EXPECT_EQ(WaitForSingleObject(fired.get(), 0), WAIT_TIMEOUT);
    environment.advance(brain, 1);
    EXPECT_EQ(WaitForSingleObject(fired.get(), 0), WAIT_OBJECT_0);
}

}  // namespace
