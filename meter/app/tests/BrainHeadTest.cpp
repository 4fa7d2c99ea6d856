// The mediator with the real measurement manager and the simulated head: statistics by reading
// kind, the user's functions across measurements, logging end to end, and restarts. The screens
// and the host link are the recording stand-ins.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "meter/app/tests/BrainFixture.h"
#include "meter/app/tests/RecordingBrain.h"
#include "meter/core/ParameterTable.h"
#include "platform/files/FileSystem.h"
#include "sim/head/HeadSimulator.h"

namespace {

namespace fs = std::filesystem;
using sim::head::HeadProfile;

class BrainWithHead : public testing::Test {
protected:
    void start(HeadProfile profile) {
        m_simulator.emplace(m_environment.board(), std::move(profile),
                            sim::head::HeadTimings::immediate());
        m_brain.emplace();
    }
    void TearDown() override {
        m_brain.reset();
        m_simulator.reset();
    }

    RecordingBrain& brain() { return *m_brain; }
    RecordingUiManager& ui() { return m_brain->uiManager(); }
    sim::head::SimulatedHead& head() { return m_simulator->head(); }

    // Runs the main loop until `done` holds. `done` reads the mediator, so it is asked only while
    // the loop is not running it: on the loop's thread after every message, and on this thread
    // between short runs of the loop. The latter sees what another thread finishes after its last
    // message: the head thread counts a command carried out only once it has posted the reply, so
    // the loop can handle that reply, find the command still running and go idle for good.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            if (runLoopFor(std::chrono::milliseconds(10), done)) return true;
        }
        return true;
    }

    // Runs the main loop for `slice` of real time, or until `done` holds after a message.
    bool runLoopFor(std::chrono::milliseconds slice, const std::function<bool()>& done) {
        platform::UniqueHandle<> stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::atomic<bool> reached{false};
        ui().onPoll = [&] {
            if (!reached && done()) {
                reached = true;
                SetEvent(stop.get());
            }
        };
        std::thread loop([&] { m_brain->run(stop.get()); });
        // Real time: the meter's clock, and with it every timed wait, stands still.
        const auto end = std::chrono::steady_clock::now() + slice;
        while (!reached && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        SetEvent(stop.get());
        loop.join();
        ui().onPoll = nullptr;
        return reached;
    }

    // Until the head is identified, the measurement started as a measurement screen's entry
    // starts it, and its readings reach the statistics: a first reading may still be dropped
    // while the head thread switches the stream on; probes go until one arrives, and leave no
    // trace in the statistics or the screens' record.
    void awaitMeasurement() {
        ASSERT_TRUE(runUntil([&] { return brain().headSettings().mode != nullptr; }));
        brain().startMeasurement(true);
        ASSERT_TRUE(brain().calculations());
        bool arrived = false;
        for (int probe = 0; probe < 100 && !arrived; ++probe) {
            arrived = stream("*0.0E+000 1 1\r\n", 1, std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(arrived);
        brain().resetStatistics();
        brain().rangeChanged();  // the probes leave the moving average too
        ui().clear();
    }

    // Hands the head's stream text to the meter and runs until `count` more readings with
    // values reached the statistics.
    bool stream(const std::string& lines, std::uint64_t readings,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        brain().setStatisticsEnabled(true);
        const auto before = seen();
        head().queueStreamBlock("@" + lines);
        return runUntil([&] { return seen() >= before + readings; }, timeout);
    }
    std::uint64_t seen() {
        if (!brain().calculations()) return 0;
        StatisticsSnapshot s = brain().calculations()->function().statisticsSnapshot();
        return s.count + s.overrangeCount;
    }

    MeterEnvironment m_environment;
    std::optional<sim::head::HeadSimulator> m_simulator;
    std::optional<RecordingBrain> m_brain;
};

TEST_F(BrainWithHead, APowerHeadsSettingsStartTheMeasurementWithStatistics) {
    start(HeadProfile::thermopile());
    awaitMeasurement();
    ASSERT_TRUE(brain().calculations());
    brain().setStatisticsEnabled(true);
    ASSERT_TRUE(stream("*1.500E+000\r\n*Over\r\n*2.500E+000\r\n", 3));
    StatisticsSnapshot s = brain().statistics();
    EXPECT_EQ(s.count, 2u);
    EXPECT_EQ(s.overrangeCount, 1u);
    EXPECT_DOUBLE_EQ(s.mean, 2.0);
    EXPECT_EQ(brain().currentReading().channelValue, 2.5);
    brain().stopMeasurement();
    EXPECT_FALSE(brain().calculations());
}

// Publishing the head's settings is news for the screens alone: the measurement, and with it the
// head's stream of readings, is the measurement screens' to start.
TEST_F(BrainWithHead, PublishedSettingsOnlyTellTheScreens) {
    start(HeadProfile::thermopile());
    ASSERT_TRUE(runUntil([&] { return brain().headSettings().mode != nullptr; }));
    ASSERT_TRUE(runUntil([&] { return brain().amManager().headCommandsDone(); }));
    EXPECT_GE(ui().count("sensorChanged"), 1u);
    EXPECT_FALSE(brain().calculations());
    const auto sent = head().transactions();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "$__EV 1\n"), 0)
        << "the readings were switched on";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "$__TS 2\n"), 0) << "time stamps were asked for";
}

TEST_F(BrainWithHead, PowerReadingsRefreshTheScreensOnTimers) {
    start(HeadProfile::thermopile());
    awaitMeasurement();
    brain().setStatisticsEnabled(true);
    ASSERT_TRUE(stream("*1.0E+000\r\n*2.0E+000\r\n", 2));
    EXPECT_EQ(ui().count("newReading"), 0u);  // kind 1: nothing before the timers
    m_environment.advance(brain(), 66);
    EXPECT_EQ(ui().count("newReading"), 1u);
    EXPECT_EQ(ui().count("newDisplayReading"), 0u);
    for (int i = 0; i < 6; ++i) m_environment.advance(brain(), 66);
    EXPECT_EQ(ui().count("newReading"), 7u);
    m_environment.advance(brain(), 500 - 7 * 66);
    EXPECT_EQ(ui().count("newDisplayReading"), 1u);
    // Without averaging the display shows the mean of the last half second.
    EXPECT_DOUBLE_EQ(brain().averagedReading().channelValue, 1.5);
    EXPECT_TRUE(brain().isAverageAvailable());
}

TEST_F(BrainWithHead, EnergyReadingsRefreshAtEveryReading) {
    HeadProfile profile = HeadProfile::thermopile();
    profile.mode = 3;
    start(profile);
    awaitMeasurement();
    ASSERT_TRUE(stream("*1.0E-003\r\n*2.0E-003\r\n*3.0E-003\r\n", 3));
    EXPECT_EQ(ui().count("newReading"), 3u);
    EXPECT_EQ(ui().count("newDisplayReading"), 3u);
    EXPECT_EQ(ui().count("energyReadyChanged"), 0u);
    head().queueStreamBlock("@*WAITING\r\n");
    ASSERT_TRUE(runUntil([&] { return brain().isEnergyReady(); }));
    EXPECT_EQ(ui().count("energyReadyChanged"), 1u);
    m_environment.advance(brain(), 1000);  // no timers run for this kind
    EXPECT_EQ(ui().count("newReading"), 4u);
}

HeadProfile pyroelectricOnItsTenWattRange() {
    HeadProfile profile = HeadProfile::pyroelectricPower();
    profile.ranges = sim::head::RangeList({"10W", "1W", "100mW"},
                                          sim::head::RangeList::Automatic::autoOnly, 0);
    profile.options.erase("AQ");
    return profile;
}

TEST_F(BrainWithHead, PulsedPowerFollowsTheFrequencyAndTheDisplayScale) {
    start(pyroelectricOnItsTenWattRange());
    awaitMeasurement();
    ASSERT_EQ(brain().headType(), 11);
    ASSERT_TRUE(stream("*3.2E+000 FREQ 1000\r\n", 1));
    m_environment.advance(brain(), 66);
    EXPECT_EQ(brain().frequency(), 1000.0);
    EXPECT_EQ(brain().currentRangeScale().channelValue, 30.0);
    ASSERT_TRUE(stream("*2.8E+000 FREQ 0.3\r\n", 1));
    m_environment.advance(brain(), 66);
    EXPECT_EQ(brain().frequency(), 0.0);  // below 0.5 Hz
    EXPECT_EQ(brain().currentRangeScale().channelValue, 30.0);
    ASSERT_TRUE(stream("*2.6E+000\r\n", 1));
    m_environment.advance(brain(), 66);
    EXPECT_EQ(brain().currentRangeScale().channelValue, 3.0);
    // Without readings for more than a second the frequency is unknown.
    for (int i = 0; i < 16; ++i) m_environment.advance(brain(), 66);
    EXPECT_TRUE(std::isnan(brain().frequency()));
    // Without averaging the display follows every 200 ms.
    const std::size_t shown = ui().count("newDisplayReading");
    m_environment.advance(brain(), 200);
    EXPECT_EQ(ui().count("newDisplayReading"), shown + 1);
}

// On AUTO the head ranges by itself and reports the range it went to (GU after its range event):
// the scale is that range's. A reading above the largest range is over range.
TEST_F(BrainWithHead, OnTheAutoRangeTheScaleIsTheRangeTheHeadIsOn) {
    start(HeadProfile::thermopile());  // AUTO 30W 3W 300mW, AUTO selected
    awaitMeasurement();
    ASSERT_TRUE(brain().amManager().isRangeNumberMinus1());
    EXPECT_EQ(brain().currentRangeScale().channelValue, 30.0);  // range 0 until one is reported
    head().setValues(sim::head::ValueSequence::constant(0.0123));
    head().produceStreamBlock();
    EXPECT_TRUE(runUntil([&] { return brain().currentRangeScale().channelValue == 0.3; }))
        << brain().currentRangeScale().channelValue;
    EXPECT_EQ(brain().currentReading().status, 0);
    ASSERT_TRUE(stream("*1.9E+000\r\n*3.5E+001\r\n", 2));
    m_environment.advance(brain(), 66);
    EXPECT_EQ(brain().currentReading().status, 1);  // above the largest range
}

TEST_F(BrainWithHead, FunctionsComeBackInTheSameModeOnly) {
    ParameterStore::setDouble(ParameterId::functionOffset, 0.25, true);
    ParameterStore::setDouble(ParameterId::functionScaleFactor, 2.0, true);
    ParameterStore::setInt(ParameterId::functionsMeasuringMode, 2, true);
    start(HeadProfile::thermopile());
    awaitMeasurement();
    EXPECT_EQ(brain().offset(), 0.25);
    EXPECT_EQ(brain().scaleFactor(), 2.0);
    EXPECT_EQ(brain().activeMathFunction(), 3);
    brain().setOffset(0.5);
    brain().stopMeasurement();  // stores the functions
    EXPECT_EQ(ParameterStore::getDouble(ParameterId::functionOffset, 0.0), 0.5);
    brain().startMeasurement(true);
    EXPECT_EQ(brain().offset(), 0.5);
    brain().stopMeasurement();
    // The functions were taken in another mode: the offset stays behind, the factor comes.
    ParameterStore::setInt(ParameterId::functionsMeasuringMode, 3, true);
    brain().startMeasurement(true);
    EXPECT_TRUE(std::isnan(brain().offset()));
    EXPECT_EQ(brain().scaleFactor(), 2.0);
    EXPECT_EQ(ParameterStore::getInt(ParameterId::functionsMeasuringMode, 0), 2);
}

TEST_F(BrainWithHead, LowFrequencyPowerAndPulseWidthGoToTheHead) {
    start(HeadProfile::photodiode());
    awaitMeasurement();
    EXPECT_EQ(brain().lowFreqPowerFrequency(), 1000.0);  // a cycle of 1000 µs
    head().clearCalls();
    brain().setLowFreqPowerFrequency(250.0);
    brain().setLowFreqPowerFrequency(0.0);
    brain().setLowFreqPowerFrequency(std::nan(""));
    brain().setLowFreqPowerFrequency(1e-9);
    ASSERT_TRUE(runUntil([&] { return brain().amManager().headCommandsDone(); }));
    const auto sent = head().transactions();
    // One cycle of 4000 µs; nothing for a frequency that is not finite and positive.
    std::vector<std::string> cycles;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(cycles), [](const std::string& t) {
        return t.rfind("$AAPC ", 0) == 0 && t != "$AAPC 0\n";
    });
    EXPECT_EQ(cycles, std::vector<std::string>{"$AAPC 4000\n"});
}

TEST_F(BrainWithHead, ExposureStatisticsOnlyForPowerHeads) {
    start(HeadProfile::pyroelectricEnergy());
    ASSERT_TRUE(runUntil([&] { return brain().headType() == 9; }));
    EXPECT_FALSE(brain().isPowerHead());
    brain().exposureRun();
    EXPECT_FALSE(brain().calculations());
    brain().startMeasurement(true);
    EXPECT_FALSE(brain().calculations());
}

TEST_F(BrainWithHead, TheHostsExposureOnAPhotodiodeHeadCountsPulses) {
    HeadProfile profile = HeadProfile::photodiode();
    profile.mode = 10;
    start(profile);
    awaitMeasurement();
    brain().exposureInit();
    EXPECT_FALSE(brain().calculations());
    brain().setPcContinuousSendMode(true);
    ASSERT_TRUE(brain().calculations());
    EXPECT_EQ(brain().activeMathFunction(), 2);
    ASSERT_TRUE(stream("*2.0E-003 7\r\n", 1));
    EXPECT_EQ(brain().lastPulse().trailingInteger, 7);
    EXPECT_EQ(ui().count("newPulse"), 1u);
    brain().setPcContinuousSendMode(false);
    EXPECT_FALSE(brain().isPcExposureRunning());
}

// A host that plugs in or out on USB, where the host's stream goes, switches the host's stream
// off: that pauses the host's own run, never one the screen offers Stop for. The host's stream
// starts its run from zero, also over the screen's.
TEST_F(BrainWithHead, AHostsStreamEndingPausesOnlyTheHostsOwnRun) {
    HeadProfile profile = HeadProfile::photodiode();
    profile.mode = 4;
    start(profile);
    awaitMeasurement();
    const auto sentCount = [&](const char* command) {
        EXPECT_TRUE(runUntil([&] { return brain().amManager().headCommandsDone(); }));
        const auto sent = head().transactions();
        return std::count(sent.begin(), sent.end(), std::string(command));
    };
    const auto pauses = [&] { return sentCount("$__XP P\n"); };
    brain().exposureRun();
    EXPECT_TRUE(runUntil([&] { return brain().amManager().headCommandsDone(); }));
    head().clearCalls();
    brain().usbConnectionChanged(true);
    brain().usbConnectionChanged(false);
    EXPECT_EQ(pauses(), 0) << "a host plugging in or out paused the screen's run";
    brain().setPcContinuousSendMode(true);
    EXPECT_TRUE(brain().isPcExposureRunning());
    EXPECT_EQ(sentCount("$__XP I\n"), 1) << "the host's run starts from zero";
    brain().setPcContinuousSendMode(false);
    EXPECT_EQ(pauses(), 0) << "the host's stream ending paused the screen's run";
    EXPECT_FALSE(brain().isPcExposureRunning());

    brain().exposurePause();
    brain().setPcContinuousSendMode(true);
    EXPECT_EQ(pauses(), 1) << "the screen's own Stop";
    head().clearCalls();
    brain().usbConnectionChanged(false);
    EXPECT_EQ(pauses(), 1) << "the host's run goes on without its host";
    EXPECT_FALSE(brain().isPcExposureRunning());
}

TEST_F(BrainWithHead, RestartingTheApplicationIdentifiesTheHeadAgain) {
    start(HeadProfile::thermopile());
    awaitMeasurement();
    head().clearCalls();
    brain().restartApplication();
    EXPECT_FALSE(brain().calculations());
    EXPECT_EQ(brain().pcCommsManager().count("resetHostState"), 1u);
    ASSERT_TRUE(runUntil([&] { return brain().headSettings().mode != nullptr; }));
    const auto sent = head().transactions();
    EXPECT_GE(std::count(sent.begin(), sent.end(), "$VE\n"), 1);
    EXPECT_GE(std::count(sent.begin(), sent.end(), "$HI\n"), 1);
}

class LoggingWithHead : public BrainWithHead {
protected:
    fs::path logFolder() const { return m_disk.path() / "Log Files"; }
    std::string file(const char* name) const {
        std::ifstream in(logFolder() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The writer thread finishes by itself; its status crosses threads under its lock.
    bool eventuallyFinished() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!brain().log().status().status.finished) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    testsupport::TempDir m_disk;
    platform::files::MountScope m_mount{L"\\Removable Disk", m_disk.path()};
};

TEST_F(LoggingWithHead, ALogOfTheHeadsReadings) {
    ParameterStore::setInt(ParameterId::hardwareType, 2, false);
    ParameterStore::setString(ParameterId::instrumentName, L"Veltrix");
    start(HeadProfile::thermopile());
    awaitMeasurement();
    std::wstring next;
    ASSERT_TRUE(brain().nextLogFileName(next));
    EXPECT_EQ(next, L"\\Removable Disk\\Log Files\\123456_01.txt");

    LogSettings settings;
    settings.stopMode = 0;
    brain().setLogSettings(settings);
    ASSERT_TRUE(brain().startLogging());
    EXPECT_TRUE(brain().log().isLogging());
    ASSERT_TRUE(stream("*1.500E+000 T 000000\r\n*Over T 03D090\r\n*2.500E+000 T 07A120\r\n"
                       "*SUMMING T 0B71B0\r\n",
                       3));
    m_environment.advance(brain(), 100);  // the batch goes to "CL"
    m_environment.advance(brain(), 1000);  // the status tick
    ASSERT_FALSE(ui().statuses.empty());
    EXPECT_EQ(ui().statuses.back().second, 1);
    brain().stopLogging(1);
    EXPECT_EQ(ui().statuses.back().second, 0);
    EXPECT_TRUE(ui().statuses.back().first.finished);

    const std::string text = file("123456_01.txt");
    EXPECT_EQ(text.rfind(";PC Software:Orlande compatible log file\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(";Channel A:Veltrix Thermopile Thermo 30A (s/n:123456) VX (s/n:0)\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(";Settings:Measuring:Power\r\n;Settings:Range:AUTO\r\n"), std::string::npos)
        << text;
    // No averaging ("NONE") and no functions: no function lines and no function column.
    EXPECT_EQ(text.find(";Functions:"), std::string::npos) << text;
    EXPECT_NE(text.find(";Min:1.500W              \r\n;Max:2.500W              \r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(";Overrange:1                   \r\n;Total:3                   \r\n"),
              std::string::npos)
        << text;
    // The unfinished sum is not logged.
    const std::string lines = text.substr(text.find("    Timestamp    \t Channel A \t\r\n"));
    EXPECT_EQ(lines,
              "    Timestamp    \t Channel A \t\r\n"
              "         0.000000\t 1.500e+00 \t\r\n"
              "         0.250000\t  Over       \t\r\n"
              "         0.500000\t 2.500e+00 \t\r\n");

    // The next log takes the next name.
    ASSERT_TRUE(brain().nextLogFileName(next));
    EXPECT_EQ(next, L"\\Removable Disk\\Log Files\\123456_02.txt");
    EXPECT_EQ(brain().listLogFiles(), std::vector<std::wstring>{L"123456_01.txt"});
}

TEST_F(LoggingWithHead, AFinishedLogIsStoppedByTheTick) {
    start(HeadProfile::thermopile());
    awaitMeasurement();
    LogSettings settings;
    settings.stopMode = 2;
    settings.sampling = 1;
    settings.groupSize = 1;
    settings.pointCount = 2;
    brain().setLogSettings(settings);
    ASSERT_TRUE(brain().startLogging());
    ASSERT_TRUE(stream("*1.0E+000\r\n*2.0E+000\r\n*3.0E+000\r\n", 3));
    m_environment.advance(brain(), 100);
    ASSERT_TRUE(eventuallyFinished());
    m_environment.advance(brain(), 1000);
    EXPECT_FALSE(brain().log().isLogging());
    ASSERT_FALSE(ui().statuses.empty());
    EXPECT_TRUE(ui().statuses.back().first.finished);
    EXPECT_EQ(ui().statuses.back().first.statistics.count, 2u);
}

TEST_F(LoggingWithHead, StreamLinesForTheHostWaitWhileLogging) {
    start(HeadProfile::thermopile());
    awaitMeasurement();
    brain().pcCommsManager().destination = 2;
    ASSERT_TRUE(brain().startLogging());
    brain().streamToHost("*1.0\r\n");
    EXPECT_TRUE(brain().pcCommsManager().streams.empty());
    brain().stopLogging(2);
    EXPECT_TRUE(fs::is_empty(logFolder()));
    brain().streamToHost("*1.0\r\n");
    EXPECT_EQ(brain().pcCommsManager().streams.size(), 1u);
}

TEST_F(LoggingWithHead, DestroyedWhileLoggingWithStatistics) {
    start(HeadProfile::thermopile());
    awaitMeasurement();
    ASSERT_TRUE(brain().startLogging());
    ASSERT_TRUE(stream("*1.0E+000\r\n", 1));
    m_environment.advance(brain(), 100);
    m_brain.reset();
    // The log was closed with its statistics; the functions were stored.
    const std::string text = file("123456_01.txt");
    EXPECT_NE(text.find(";Total:1 "), std::string::npos) << text;
    EXPECT_EQ(ParameterStore::getInt(ParameterId::functionsMeasuringMode, 0), 2);
}

}  // namespace
