#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "meter/core/MillisecondClock.h"
#include "meter/log/CChannelsLog.h"
#include "meter/log/tests/LogTestSupport.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf8.h"

namespace {

namespace fs = std::filesystem;

const std::wstring logPath = L"\\Removable Disk\\Log Files\\AB12_01.txt";
const std::string header = ";PC Software:Orlande compatible log file\r\n\r\n";
std::string statisticsSection(const char* min, const char* max, const char* average,
                              const char* deviation, const char* overrange, const char* total,
                              const char* duration) {
    return "\r\n;Channel A:Statistics\r\n" + stat("Min:", min) + stat("Max:", max) +
           stat("Average:", average) + stat("Std.Dev.:", deviation) +
           stat("Overrange:", overrange) + stat("Total:", total) + stat("Duration:", duration) +
           ";--------------------\r\n\r\n\r\n";
}

const std::string placeholder =
    statisticsSection("", "", "", "", "0", "0", "000:00:00");

class LogWriterTest : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(m_dir.path() / "Log Files"); }

    LogDescriptor descriptor() const {
        LogDescriptor d;
        d.filePath = logPath;
        d.header = platform::kernel::fromUtf8(header);
        return d;
    }
    bool start(const LogSettings& settings, LogDescriptor d,
               LogFormat::StatisticsFormat format = {0, L"W", false, 0.0, 0.0}) {
        return m_log.start(d, settings, format);
    }
    bool start(const LogSettings& settings) { return start(settings, descriptor()); }
    // A log that stops after `seconds`, whose hand-overs wait for the writer.
    bool startTimedLog(std::int32_t seconds) {
        m_log.setHandOverAwaited(true);
        LogSettings settings;
        settings.stopMode = 1;
        settings.durationSeconds = seconds;
        return start(settings);
    }
    // Hands the readings over as one batch, as one tick of the 100 ms timer does. Their times
    // count from the meter clock as the test began: its origin is shared by every clock of the
    // program, and a writer thread of an earlier test may have moved it.
    void feed(const std::vector<HeadSample>& samples) {
        for (HeadSample sample : samples) {
            sample.time += m_origin;
            m_log.addSample(sample);
        }
        m_timers.fireAll();
    }
    bool awaitFinished() {
        return eventually([&] { return m_log.status().status.finished; });
    }
    std::string file() const { return readHostFile(m_dir.path() / "Log Files" / "AB12_01.txt"); }
    // The sample lines: what follows the column title.
    std::vector<std::string> sampleLines() const {
        const std::string text = file();
        const std::size_t title = text.find("Timestamp");
        if (title == std::string::npos) return {};
        return linesOf(text.substr(text.find("\r\n", title) + 2));
    }

    platform::kernel::ManualClockScope m_clock;
    testsupport::TempDir m_dir;
    platform::files::MountScope m_disk{L"\\Removable Disk", m_dir.path()};
    ManualTimers m_timers;
    CChannelsLog m_log{m_timers};
    const std::int64_t m_origin = static_cast<std::int64_t>(MillisecondClock().microseconds());
};

std::string line(std::int64_t microseconds, const char* cells) {
    char time[32];
    std::snprintf(time, sizeof time, "%10lld.%06lld", static_cast<long long>(microseconds / 1000000),
                  static_cast<long long>(microseconds % 1000000));
    return std::string(time) + "\t" + cells;
}

TEST_F(LogWriterTest, GoldenFileBeforeAndAfterTheStop) {
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    EXPECT_TRUE(m_log.isLogging());
    EXPECT_EQ(m_log.status().state, 1);
    // Header and placeholder are on the disk at once.
    EXPECT_EQ(file(), header + placeholder);

    HeadSample withPosition = sampleAt(2000000, 2.5e-3);
    withPosition.hasPosition = true;
    withPosition.x = 1.25;
    withPosition.y = -0.5;
    withPosition.size = 3.0;
    HeadSample xyInvalid = sampleAt(2100000, 2.0e-3);
    xyInvalid.hasPosition = true;
    xyInvalid.flags = 0x8000;
    xyInvalid.size = 3.5;
    HeadSample sizeInvalid = xyInvalid;
    sizeInvalid.time = 2200000;
    sizeInvalid.flags = 0x80000000;
    sizeInvalid.x = 1.0;
    sizeInvalid.y = 2.0;
    feed({sampleAt(1000000, 1.5e-3), sampleAt(1250000, 0.0, 2),
          sampleAt(1500000, 0.0, 5), sampleAt(1750000, 0.0, 6),
          sampleAt(1800000, 0.0, 9), withPosition, xyInvalid, sizeInvalid});
    m_clock.advance(65000);
    m_log.stop(1);
    EXPECT_FALSE(m_log.isLogging());

    // The run lasted from its first reading, 1 s after Start, to the stop.
    EXPECT_EQ(file(), header +
                          statisticsSection("1.500mW", "2.500mW", "2.000mW", "408.2uW", "1", "5",
                                            "000:01:04") +
                          ";First Pulse Arrived : 05/03/2013 at 00:00:01.000000\r\n"
                          "    Timestamp    \t Channel A \t\r\n"
                          "         0.000000\t 1.500e-03 \t\r\n"
                          "         0.250000\t  Over       \t\r\n"
                          "         0.500000\t  Missed     \t\r\n"
                          "         0.750000\t  ---        \t\r\n"
                          "         0.800000\t  Over       \t\r\n"
                          "         1.000000\t 2.500e-03 \t 1.250e+00 \t -5.000e-01 \t 3.000e+00 \t\r\n"
                          "         1.100000\t 2.000e-03 \t  ---        \t  ---        \t 3.500e+00 \t\r\n"
                          "         1.200000\t 2.000e-03 \t 1.000e+00 \t 2.000e+00 \t  ---        \t\r\n");
    LogStatusWithState final = m_log.status();
    EXPECT_TRUE(final.status.finished);
    EXPECT_EQ(final.state, 0);
    EXPECT_EQ(final.status.error, 0);
    EXPECT_EQ(final.status.statistics.count, 4u);
    EXPECT_EQ(final.status.statistics.overrangeCount, 1u);
    EXPECT_EQ(final.status.filePath, logPath);
}

TEST_F(LogWriterTest, FunctionColumnAndTitles) {
    LogSettings settings;
    settings.stopMode = 0;
    LogDescriptor d = descriptor();
    d.functionColumn = true;
    d.positionColumns = true;
    ASSERT_TRUE(start(settings, d));
    HeadSample computed = sampleAt(1000000, 3.0);
    computed.channelValue = 1.5;
    feed({computed, sampleAt(1100000, 0.0, 3), sampleAt(1200000, 0.0, 5), sampleAt(1300000, 0.0, 8)});
    m_log.stop(1);
    const std::string text = file();
    EXPECT_NE(text.find("    Timestamp    \t Channel A \t  F(A)      \t A.X       \t  A.Y        \t  A.Size    \t\r\n"),
              std::string::npos);
    EXPECT_EQ(sampleLines(), (std::vector<std::string>{
                                 line(0, " 1.500e+00 \t 3.000e+00 \t"),
                                 line(100000, "  Over       \t  Over       \t"),
                                 line(200000, "  Missed     \t  Missed     \t"),
                                 line(300000, "  ---        \t  ---        \t"),
                             }));
}

TEST_F(LogWriterTest, ALogWithoutReadings) {
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    m_timers.fireAll();
    m_clock.advance(3000);
    m_log.stop(1);
    EXPECT_EQ(file(),
              header + statisticsSection("", "", "", "", "0", "0", "000:00:03"));
    EXPECT_FALSE(m_log.status().status.lastRow.has_value());
}

struct SamplingCase {
    const char* name;
    std::int32_t stopMode, sampling, groupMode, groupSize, pointCount, durationSeconds,
        intervalSeconds;
    std::vector<HeadSample> readings;
    std::vector<std::string> lines;
    bool finishesByItself;
};

// Readings 0.1 s apart from 1 s on, valued 1, 2, 3 ...
std::vector<HeadSample> ramp(int count, int overFrom = -1) {
    std::vector<HeadSample> readings;
    for (int i = 0; i < count; ++i) {
        readings.push_back(i >= overFrom && overFrom >= 0 ? sampleAt(1000000 + i * 100000, 0.0, 2)
                                                           : sampleAt(1000000 + i * 100000, i + 1.0));
    }
    return readings;
}

// Readings `from` to `to` - 1 of the ramp.
std::vector<HeadSample> rampPart(int from, int to) {
    std::vector<HeadSample> readings = ramp(to);
    readings.erase(readings.begin(), readings.begin() + from);
    return readings;
}

std::string value(double v) {
    char text[32];
    std::snprintf(text, sizeof text, " %.3e \t", v);
    return text;
}

void PrintTo(const SamplingCase& c, std::ostream* out) { *out << c.name; }

class Sampling : public LogWriterTest, public testing::WithParamInterface<SamplingCase> {};

TEST_P(Sampling, WritesTheLinesTheRuleGives) {
    const SamplingCase& c = GetParam();
    LogSettings settings;
    settings.stopMode = c.stopMode;
    settings.sampling = c.sampling;
    settings.groupMode = c.groupMode;
    settings.groupSize = c.groupSize;
    settings.pointCount = c.pointCount;
    settings.durationSeconds = c.durationSeconds;
    settings.intervalSeconds = c.intervalSeconds;
    ASSERT_TRUE(start(settings));
    feed(c.readings);
    if (c.finishesByItself) {
        ASSERT_TRUE(awaitFinished());
        EXPECT_EQ(m_log.status().status.percentDone, 100);
        EXPECT_TRUE(m_log.isLogging());  // until Brain's tick stops it
    }
    m_log.stop(1);
    EXPECT_EQ(sampleLines(), c.lines);
    const StatisticsSnapshot statistics = m_log.status().status.statistics;
    EXPECT_EQ(statistics.count + statistics.overrangeCount, c.lines.size());
    // The status carries the reading of the last line, as written: what an ended log display holds.
    const std::optional<HeadReading> lastRow = m_log.status().status.lastRow;
    ASSERT_TRUE(lastRow.has_value());
    const std::string lastCells = lastRow->status == 0 ? value(lastRow->value) : "  Over       \t";
    EXPECT_NE(c.lines.back().find(lastCells), std::string::npos) << lastCells;
    const LogEnd reached = c.stopMode == 1 ? LogEnd::durationReached : LogEnd::countReached;
    EXPECT_EQ(m_log.status().status.end, c.finishesByItself ? reached : LogEnd::stopped);
}

INSTANTIATE_TEST_SUITE_P(
    LogWriter, Sampling,
    testing::Values(
        SamplingCase{"CountStopWritesTheLastReading", 2, 1, 1, 1, 3, 0, 0, ramp(5),
                     {line(0, value(1).c_str()), line(100000, value(2).c_str()),
                      line(200000, value(3).c_str())},
                     true},
        SamplingCase{"GroupSizeZeroCountsAsOne", 2, 1, 1, 0, 3, 0, 0, ramp(5),
                     {line(0, value(1).c_str()), line(100000, value(2).c_str()),
                      line(200000, value(3).c_str())},
                     true},
        SamplingCase{"DurationStopLeavesOutTheReadingThatReachesIt", 1, 1, 1, 1, 0, 1, 0,
                     ramp(15),
                     {line(0, value(1).c_str()), line(100000, value(2).c_str()),
                      line(200000, value(3).c_str()), line(300000, value(4).c_str()),
                      line(400000, value(5).c_str()), line(500000, value(6).c_str()),
                      line(600000, value(7).c_str()), line(700000, value(8).c_str()),
                      line(800000, value(9).c_str()), line(900000, value(10).c_str())},
                     true},
        SamplingCase{"OneOfFour", 0, 2, 1, 4, 0, 0, 0, ramp(10),
                     {line(0, value(1).c_str()), line(400000, value(5).c_str()),
                      line(800000, value(9).c_str())},
                     false},
        SamplingCase{"AverageOfFour", 0, 2, 2, 4, 0, 0, 0, ramp(9),
                     {line(300000, value(2.5).c_str()), line(700000, value(6.5).c_str())}, false},
        SamplingCase{"AGroupWithoutValidReadingsKeepsTheLastStatus", 0, 2, 2, 4, 0, 0, 0,
                     ramp(4, 0), {line(300000, "  Over       \t")}, false},
        SamplingCase{"OnePerInterval", 0, 3, 1, 1, 0, 0, 1, ramp(25),
                     {line(0, value(1).c_str()), line(1000000, value(11).c_str()),
                      line(2000000, value(21).c_str())},
                     false},
        SamplingCase{"AveragePerInterval", 0, 3, 2, 1, 0, 0, 1, ramp(21),
                     {line(1000000, value(6).c_str()), line(2000000, value(16.5).c_str())}, false},
        SamplingCase{"CountStopClosesTheLastGroup", 2, 2, 2, 4, 2, 0, 0, ramp(12),
                     {line(300000, value(2.5).c_str()), line(700000, value(6.5).c_str())}, true},
        SamplingCase{"DurationStopWritesTheOpenAverage", 1, 2, 2, 4, 0, 1, 0, ramp(15),
                     {line(300000, value(2.5).c_str()), line(700000, value(6.5).c_str()),
                      line(1000000, value(9.5).c_str())},
                     true}),
    [](const testing::TestParamInfo<SamplingCase>& info) { return info.param.name; });

TEST_F(LogWriterTest, ReasonTwoLeavesNoFile) {
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    feed(ramp(3));
    m_log.stop(2);
    EXPECT_FALSE(fs::exists(m_dir.path() / "Log Files" / "AB12_01.txt"));
}

TEST_F(LogWriterTest, StartingWhileLoggingChangesNothing) {
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    LogDescriptor other = descriptor();
    other.filePath = L"\\Removable Disk\\Log Files\\AB12_02.txt";
    EXPECT_FALSE(start(settings, other));
    EXPECT_FALSE(fs::exists(m_dir.path() / "Log Files" / "AB12_02.txt"));
    feed(ramp(1));
    m_log.stop(1);
    EXPECT_EQ(sampleLines().size(), 1u);
}

TEST_F(LogWriterTest, FewerThanTwentyMillionFreeBytesEndTheLogAtTheDiskCheck) {
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    feed(ramp(2));
    platform::files::setFreeSpace(L"\\Removable Disk",
                                  platform::files::DiskSpace{19999999, 1000000000, 19999999});
    for (int pass = 0; pass < 1000; ++pass) m_timers.fireAll();
    ASSERT_TRUE(awaitFinished());
    platform::files::setFreeSpace(L"\\Removable Disk", std::nullopt);
    LogStatus status = m_log.status().status;
    EXPECT_EQ(status.error, 0);
    EXPECT_EQ(status.end, LogEnd::lowSpace);
    EXPECT_EQ(status.freeBytes, 19999999u);
    m_log.stop(1);
    EXPECT_EQ(sampleLines().size(), 2u);  // the buffered lines were written at the end
    EXPECT_EQ(m_log.status().status.end, LogEnd::lowSpace) << "the tick's stop keeps the end";
}

TEST_F(LogWriterTest, ADiskThatReportsMoreRoomThanItHasEndsTheLog) {
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    platform::files::setFreeSpace(L"\\Removable Disk",
                                  platform::files::DiskSpace{2000000000, 1000000000, 2000000000});
    for (int pass = 0; pass < 1001; ++pass) m_timers.fireAll();
    EXPECT_TRUE(awaitFinished());
    platform::files::setFreeSpace(L"\\Removable Disk", std::nullopt);
    EXPECT_EQ(m_log.status().status.end, LogEnd::diskUntrusted);
    EXPECT_EQ(m_log.status().status.freeBytes, std::nullopt);
    m_log.stop(1);
}

// A disk that goes while no reading is written is found at the disk check, which cannot read its
// free space: the log ends as one whose disk went, and the statistics cannot be written.
TEST_F(LogWriterTest, ADiskThatGoesBetweenWritesEndsTheLogAtTheDiskCheck) {
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    ASSERT_TRUE(platform::files::unmount(L"\\Removable Disk"));
    for (int pass = 0; pass < 1001; ++pass) m_timers.fireAll();
    ASSERT_TRUE(awaitFinished());
    EXPECT_EQ(m_log.status().status.end, LogEnd::diskGone);
    m_log.stop(1);
    EXPECT_EQ(m_log.status().status.end, LogEnd::diskGone);
    EXPECT_EQ(m_log.status().status.error, 1);
}

// The writer looks at its disk when its thread starts, so the display can say a log will end at
// the first disk check; that look ends nothing.
TEST_F(LogWriterTest, TheFreeSpaceIsKnownFromTheStartAndEndsTheLogOnlyAtTheDiskCheck) {
    m_log.setHandOverAwaited(true);
    platform::files::setFreeSpace(L"\\Removable Disk", platform::files::DiskSpace{5000, 65536, 5000});
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    feed(ramp(2));
    platform::files::setFreeSpace(L"\\Removable Disk", std::nullopt);
    const LogStatus status = m_log.status().status;
    EXPECT_EQ(status.freeBytes, 5000u);
    EXPECT_FALSE(status.finished);
    EXPECT_EQ(status.end, LogEnd::running);
    m_log.stop(1);
    EXPECT_EQ(m_log.status().status.end, LogEnd::stopped);
}

// A stop from outside the run (a head that left, a host that restarted the head or the meter or
// changed the mode) names the end of a log that still ran and keeps its file; a log that had ended
// by itself keeps its own end.
TEST_F(LogWriterTest, AStopFromOutsideTheRunNamesTheEndOfARunningLog) {
    const struct {
        const char* name;
        std::int32_t reason;
        std::int32_t stopMode;
        LogEnd end;
    } cases[] = {
        {"head left, running", LogStopReason::headLeft, 0, LogEnd::headLeft},
        {"head left, ended at its count", LogStopReason::headLeft, 2, LogEnd::countReached},
        {"host restarted the head", LogStopReason::hostRestartedHead, 0, LogEnd::hostRestartedHead},
        {"host restarted the meter", LogStopReason::hostRestartedMeter, 0,
         LogEnd::hostRestartedMeter},
        {"host changed the mode", LogStopReason::hostChangedMode, 0, LogEnd::hostChangedMode},
        {"host changed the mode, ended at its count", LogStopReason::hostChangedMode, 2,
         LogEnd::countReached},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.setHandOverAwaited(true);
        LogSettings settings;
        settings.stopMode = c.stopMode;
        settings.groupSize = 1;
        settings.pointCount = 3;
        ASSERT_TRUE(start(settings));
        feed(ramp(5));
        m_log.stop(c.reason);
        EXPECT_EQ(m_log.status().status.end, c.end);
        EXPECT_TRUE(fs::exists(m_dir.path() / "Log Files" / "AB12_01.txt"));
        // The next case's log takes the same name: a log never replaces a file.
        fs::remove(m_dir.path() / "Log Files" / "AB12_01.txt");
    }
}

// A log that runs for a duration ends by its duration also when no reading comes to meet its stop
// condition: its share of the time reaches 100 %, and the tick stops it.
TEST_F(LogWriterTest, ADurationThatPassesWithoutAReadingEndsTheLogByItsDuration) {
    ASSERT_TRUE(startTimedLog(1));
    feed(ramp(1));
    m_clock.advance(2500);
    m_timers.fireAll();
    ASSERT_TRUE(m_log.status().status.finished);
    m_log.stop(1);
    EXPECT_EQ(m_log.status().status.end, LogEnd::durationReached);
}

// A log that runs for a duration: its first reading comes a while after Start, and the program
// stops it a while after it ended. The block then gives the run's duration as its final status
// gives it (the log display's clock), from the first reading to the end of the run.
TEST_F(LogWriterTest, TheBlockGivesTheRunsDurationAsItsFinalStatusDoes) {
    ASSERT_TRUE(startTimedLog(10));
    // The first reading 0.6 s after Start, then one each 0.1 s, handed over once a second.
    m_clock.advance(600);
    for (int second = 0; second <= 10 && !m_log.status().status.finished; ++second) {
        std::vector<HeadSample> readings;
        for (int i = 0; i < 10; ++i) readings.push_back(sampleAt(600000 + (second * 10 + i) * 100000, 1.0));
        m_clock.advance(1000);
        feed(readings);
    }
    ASSERT_TRUE(awaitFinished());
    m_clock.advance(800);
    m_log.stop(1);
    const std::uint64_t boxElapsed = m_log.status().status.elapsed;
    EXPECT_EQ(boxElapsed / 1000000, 10u);
    EXPECT_NE(file().find(stat("Duration:", "000:00:10")), std::string::npos) << file();
}

// The head stamps its readings by its own counter, which runs a little ahead of the meter's clock:
// the reading that meets a 10 s limit comes while the clock says 9.95 s. The run lasted until that
// reading, so the block and the final status both give 10 s, the limit the box names.
TEST_F(LogWriterTest, ARunEndedByItsTimeLastsItsTimeAlsoWhenTheStampsLeadTheClock) {
    ASSERT_TRUE(startTimedLog(10));
    m_clock.advance(600);
    feed({sampleAt(600000, 1.0)});
    for (int second = 1; second <= 10 && !m_log.status().status.finished; ++second) {
        std::vector<HeadSample> readings;
        for (int i = 1; i <= 10; ++i) {
            readings.push_back(sampleAt(600000 + ((second - 1) * 10 + i) * 100000, 1.0));
        }
        m_clock.advance(second == 1 ? 950 : 1000);
        feed(readings);
    }
    ASSERT_TRUE(awaitFinished());
    m_log.stop(1);
    EXPECT_EQ(m_log.status().status.end, LogEnd::durationReached);
    EXPECT_EQ(m_log.status().status.elapsed / 1000000, 10u);
    EXPECT_NE(file().find(stat("Duration:", "000:00:10")), std::string::npos) << file();
}

TEST_F(LogWriterTest, AWriteFailingWhileLoggingFinishesWithTheErrorAndStillWritesTheStatistics) {
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    {
        platform::files::WriteFailureScope pulled(L"\\Removable Disk", ERROR_WRITE_FAULT);
        feed(ramp(2));
        ASSERT_TRUE(awaitFinished());
        EXPECT_EQ(m_log.status().status.error, 1);
        EXPECT_EQ(m_log.status().status.end, LogEnd::diskFull);
    }
    m_clock.advance(2000);
    m_log.stop(1);
    // Not a line reached the file, and the block says so.
    EXPECT_EQ(file(), header + statisticsSection("", "", "", "", "0", "0", "000:00:02"));
    EXPECT_EQ(m_log.status().status.error, 1);
}

// A log that stops by hand, whose hand-overs wait for the writer: what a test reads in the file
// after a timer tick is what the writer has done with the batch.
class LogOnDiskTest : public LogWriterTest {
protected:
    // Starts the log, hands over the ramp's first `count` readings, and lets a second pass.
    void startWith(int count) {
        m_log.setHandOverAwaited(true);
        LogSettings settings;
        settings.stopMode = 0;
        ASSERT_TRUE(start(settings));
        feed(ramp(count));
        m_clock.advance(1000);
        m_timers.fireAll();
    }
    // The lines of the ramp's first `count` readings.
    static std::vector<std::string> rampLines(int count) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back(line(i * 100000, value(i + 1).c_str()));
        return lines;
    }
};

// What a killed program leaves: every line the writer has formatted is in the file once the
// writer's pass has run, while the log goes on.
TEST_F(LogOnDiskTest, ReadingsReachTheFileAtTheWritersPassWhileTheLogRuns) {
    startWith(5);
    EXPECT_TRUE(m_log.isLogging());
    EXPECT_EQ(sampleLines(), rampLines(5));
    EXPECT_EQ(file().substr(file().size() - 2), "\r\n");
    EXPECT_EQ(m_log.status().status.statistics.count, 5u);
    m_log.stop(1);
}

// The disk fills up part way through a write: the file keeps its whole lines and ends with one;
// the status, the block written at the end and the file agree on the count. The run lasted from
// its first reading to the failed write, not to the stop that came later.
TEST_F(LogOnDiskTest, ADiskThatFillsUpKeepsTheWholeLinesAndCountsOnlyThem) {
    startWith(3);
    {
        // Room for two more lines of 32 bytes and half of a third.
        platform::files::WriteRoomScope full(L"\\Removable Disk", 80);
        m_clock.advance(1000);
        feed(rampPart(3, 8));
        ASSERT_TRUE(awaitFinished());
        m_clock.advance(1000);
        m_log.stop(1);
    }
    EXPECT_EQ(m_log.status().status.error, 1);
    EXPECT_EQ(m_log.status().status.statistics.count, 5u);
    EXPECT_EQ(sampleLines(), rampLines(5));
    const std::string text = file();
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the file ends with a whole line";
    EXPECT_NE(text.find(stat("Max:", "5.000W") + stat("Average:", "3.000W")), std::string::npos)
        << text;
    EXPECT_NE(text.find(stat("Total:", "5") + stat("Duration:", "000:00:01")), std::string::npos)
        << text;
}

// A disk pulled during the log: the lines written before stay whole, and the block cannot be
// written any more.
TEST_F(LogOnDiskTest, APulledDiskKeepsTheLinesWrittenBefore) {
    startWith(2);
    {
        platform::files::WriteFailureScope pulled(L"\\Removable Disk", ERROR_WRITE_FAULT);
        feed(rampPart(2, 6));
        ASSERT_TRUE(awaitFinished());
        m_log.stop(1);
    }
    EXPECT_EQ(m_log.status().status.error, 1);
    EXPECT_EQ(m_log.status().status.statistics.count, 2u);
    EXPECT_EQ(sampleLines(), rampLines(2));
    EXPECT_NE(file().find(placeholder), std::string::npos);
}

// A disk slow to sync: each flush of its files is noted with its thread; a flush on any thread but
// the one that started the log is held until the test lets it go (one on the starting thread is
// only noted, as holding it would hold the test).
class SlowSync {
public:
    explicit SlowSync(DWORD starter) : m_starter(starter) {}
    ~SlowSync() { release(); }

    void flushing() {
        std::unique_lock lock(m_mutex);
        m_flushers.push_back(GetCurrentThreadId());
        if (GetCurrentThreadId() == m_starter)
            return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
    }
    bool flushedOnStarter() {
        std::lock_guard lock(m_mutex);
        return std::find(m_flushers.begin(), m_flushers.end(), m_starter) != m_flushers.end();
    }
    bool awaitHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_held; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    const DWORD m_starter;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DWORD> m_flushers;
    bool m_held = false;
    bool m_released = false;
};

// Starting a log waits for no sync to the device: the writer's thread makes the header durable,
// and counts no reading before it is.
TEST_F(LogWriterTest, TheWriterThreadSyncsTheHeaderBeforeItCountsAReading) {
    SlowSync sync(GetCurrentThreadId());
    platform::files::FlushStepScope slowDisk(L"\\Removable Disk", [&] { sync.flushing(); });
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    EXPECT_FALSE(sync.flushedOnStarter()) << "the start waited for the disk";
    feed(ramp(3));
    ASSERT_TRUE(sync.awaitHeld()) << "the header was never synced";
    EXPECT_EQ(file(), header + placeholder);
    EXPECT_EQ(m_log.status().status.statistics.count, 0u) << "readings counted before the header";

    sync.release();
    EXPECT_TRUE(eventually([&] { return m_log.status().status.statistics.count == 3; }));
    m_log.stop(1);
    EXPECT_EQ(sampleLines().size(), 3u);
}

TEST_F(LogWriterTest, AFailedStartLeavesNoFileAndReportsTheError) {
    LogSettings settings;
    platform::files::setWriteFailure(L"\\Removable Disk", ERROR_WRITE_FAULT);
    EXPECT_FALSE(start(settings));
    platform::files::setWriteFailure(L"\\Removable Disk", ERROR_SUCCESS);
    EXPECT_FALSE(m_log.isLogging());
    LogStatusWithState status = m_log.status();
    EXPECT_EQ(status.status.error, 1);
    EXPECT_FALSE(status.status.finished);
    EXPECT_EQ(status.state, 0);
    // The disk is not full: the file could not be made, and the status says why.
    EXPECT_EQ(status.status.end, LogEnd::cannotCreate);
    EXPECT_EQ(status.status.fileError, ERROR_WRITE_FAULT);
    EXPECT_FALSE(fs::exists(m_dir.path() / "Log Files" / "AB12_01.txt"));
    // A folder that is not there: the file cannot be created.
    LogDescriptor nowhere = descriptor();
    nowhere.filePath = L"\\Removable Disk\\Missing\\AB12_01.txt";
    EXPECT_FALSE(start(settings, nowhere));
    EXPECT_EQ(m_log.status().status.error, 1);
    EXPECT_EQ(m_log.status().status.end, LogEnd::diskGone);
    // The writer is ready for the next log.
    EXPECT_TRUE(start(settings));
    m_log.stop(1);
}

// A name taken since it was chosen, by a file, a folder or a link (also one that leads nowhere):
// the start fails saying the name is taken, and nothing that held it is followed, emptied or
// removed.
TEST_F(LogWriterTest, AStartNeverTakesANameThatIsHeld) {
    const fs::path folder = m_dir.path() / "Log Files";
    const fs::path name = folder / "AB12_01.txt";
    const fs::path elsewhere = m_dir.path() / "elsewhere.txt";
    const struct {
        const char* what;
        std::function<void()> hold;
    } cases[] = {
        {"a file", [&] { std::ofstream(name) << "kept"; }},
        {"a folder", [&] { fs::create_directory(name); }},
        {"a link to a file",
         [&] {
             std::ofstream(elsewhere) << "kept";
             fs::create_symlink(elsewhere, name);
         }},
        {"a link that leads nowhere",
         [&] { fs::create_symlink(m_dir.path() / "nowhere" / "x.txt", name); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.hold();
        EXPECT_FALSE(start(LogSettings{}));
        const LogStatus status = m_log.status().status;
        EXPECT_EQ(status.end, LogEnd::cannotCreate);
        EXPECT_EQ(status.fileError, ERROR_FILE_EXISTS);
        EXPECT_FALSE(fs::exists(m_dir.path() / "nowhere"));
        if (fs::is_regular_file(name)) {
            EXPECT_EQ(readHostFile(name), "kept");
        }
        if (fs::exists(elsewhere)) {
            EXPECT_EQ(readHostFile(elsewhere), "kept");
        }
        fs::remove_all(name);
        fs::remove(elsewhere);
    }
}

TEST_F(LogWriterTest, PassFailLinesAreKeptFromTheStart) {
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings, descriptor(), {0, L"W", true, 0.001, 0.002}));
    feed(ramp(1));
    m_log.stop(1);
    const std::string text = file();
    EXPECT_NE(text.find(stat("Pass/Fail Lower Limit:", "1.000mW") +
                        stat("Pass/Fail Upper Limit:", "2.000mW") + stat("Min:", "1.000W")),
              std::string::npos)
        << text;
}

TEST_F(LogWriterTest, ABlockOfAnotherLengthIsNotRewritten) {
    LogSettings settings;
    settings.stopMode = 0;
    ASSERT_TRUE(start(settings));
    // Someone shortened the placeholder while the log ran.
    std::string shortened = header + placeholder;
    const std::size_t max = shortened.find(";Max:");
    shortened.erase(max, shortened.find(";Average:") - max);
    { std::ofstream(m_dir.path() / "Log Files" / "AB12_01.txt", std::ios::binary) << shortened; }
    m_log.stop(1);
    EXPECT_EQ(file(), shortened);
}

TEST_F(LogWriterTest, TheBatchTimerRunsOnlyWhileLogging) {
    LogSettings settings;
    settings.stopMode = 0;
    m_log.addSample(sampleAt(1, 1.0));  // idle: ignored
    ASSERT_TRUE(start(settings));
    EXPECT_EQ(m_timers.interval(1), 100u);
    m_log.stop(1);
    EXPECT_FALSE(m_timers.isRunning(1));
    EXPECT_TRUE(sampleLines().empty());
}

}  // namespace
