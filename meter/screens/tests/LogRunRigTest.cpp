// The log settings screen and the log displays through the rig: the editor's corrections, the
// stored record of each stop mode, the next file name and the free space, the display that Start
// chooses, and runs of the real log writer on the rig's temporary removable disk (progress, a run
// that reaches its stop condition, a write failure, every end of a run with the reason its box
// gives, the warning of a disk low on space, a second run, starts that fail).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/LogRigSteps.h"
#include "meter/screens/tests/MeasurementRigSteps.h"

namespace {

using screentest::dataRows;
using screentest::fileText;
using screentest::logFiles;
using screentest::logFolder;
using screentest::narrow;
using screentest::overlaysSent;
using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::Sent;
using screentest::sentOverlay;
using screentest::showLogSettings;
using screentest::shownFlag;
using screentest::shownText;
using screentest::startStop;
using screentest::streamSecond;
using sim::head::HeadProfile;

constexpr const wchar_t* disk = L"\\Removable Disk";

std::wstring caption(const ScreenRig& rig, const std::wstring& key) {
    const Ui::ScreenParam* p = rig.latest(key);
    const auto* command = p ? p->value.get<Ui::Command>() : nullptr;
    return command ? command->caption : L"<absent>";
}

// Writes `value` into the edit field bound to `key` on the shown screen.
void editField(ScreenRig& rig, const std::wstring& key, double value) {
    const Ui::ScreenParam* bound = rig.latest(key);
    ASSERT_NE(bound, nullptr) << narrow(key);
    rig.edit(*bound, value);
}

RigOptions thermopile() {
    RigOptions options;
    options.head.values = sim::head::ValueSequence::ramp(1.0, 2.0, 11);
    return options;
}

// ---- the log settings screen ----

TEST(LogSettingsRig, TheEditorsRefuseWhatALogCannotRunWithAndSetWhatTheyShow) {
    ScreenRig rig(thermopile());
    showLogSettings(rig);
    const auto flag = [&](const std::wstring& key) { return shownFlag(rig, key); };

    for (const std::wstring& key : {ScreenKey::DurationCurrentHour, ScreenKey::DurationCurrentMinute,
                               ScreenKey::DurationCurrentSecond}) {
        editField(rig, key, 0);
    }
    EXPECT_EQ(flag(ScreenKey::LogDurationIsValid), false) << "a duration of no time";
    EXPECT_EQ(shownText(rig, ScreenKey::LogDurationRange), L"Allowed: 000:00:01 to 499:59:59");
    const std::wstring before = shownText(rig, ScreenKey::DurationValue);
    rig.select(rig.commandIndex(ScreenKey::SetDurationTime));
    EXPECT_EQ(shownText(rig, ScreenKey::DurationValue), before) << "refused, not changed";
    editField(rig, ScreenKey::DurationCurrentSecond, 30);
    EXPECT_EQ(flag(ScreenKey::LogDurationIsValid), true);
    rig.select(rig.commandIndex(ScreenKey::SetDurationTime));
    EXPECT_EQ(shownText(rig, ScreenKey::DurationValue), L"000:00:30");

    // The interval belongs to the stop after a time out.
    rig.select(rig.commandIndex(ScreenKey::StopModeCommands, 1));
    editField(rig, ScreenKey::IntervalCurrentMinute, 2);
    EXPECT_EQ(flag(ScreenKey::LogIntervalIsValid), false) << "longer than the duration";
    EXPECT_EQ(shownText(rig, ScreenKey::LogIntervalRange), L"Allowed: 00:00:00 to 00:00:30");
    editField(rig, ScreenKey::IntervalCurrentMinute, 0);
    editField(rig, ScreenKey::IntervalCurrentSecond, 30);
    EXPECT_EQ(flag(ScreenKey::LogIntervalIsValid), true) << "as long as the duration";
    rig.select(rig.commandIndex(ScreenKey::SetIntervalTime));
    EXPECT_EQ(shownText(rig, ScreenKey::IntervalValue), L"00:00:30");
    EXPECT_EQ(rig.lastWith(ScreenKey::IsStorageRateEnabled)->flag(ScreenKey::IsStorageRateEnabled), true);
    EXPECT_EQ(shownText(rig, ScreenKey::LogDurationRange), L"Allowed: 000:00:30 to 499:59:59");

    editField(rig, ScreenKey::IntervalCurrentSecond, 0);
    rig.select(rig.commandIndex(ScreenKey::SetIntervalTime));
    EXPECT_EQ(shownText(rig, ScreenKey::IntervalValue), L"00:00:00") << "no interval stays";
    EXPECT_EQ(rig.lastWith(ScreenKey::IsStorageRateEnabled)->flag(ScreenKey::IsStorageRateEnabled), false);

    editField(rig, ScreenKey::NumberOfReadingsCurrentValue, 2500000);
    rig.select(rig.commandIndex(ScreenKey::SetNumberOfReadings));
    EXPECT_EQ(shownText(rig, ScreenKey::NumberOfReadingsValue), L"1000000");
    editField(rig, ScreenKey::NumberOfReadingsCurrentValue, 0);
    rig.select(rig.commandIndex(ScreenKey::SetNumberOfReadings));
    EXPECT_EQ(shownText(rig, ScreenKey::NumberOfReadingsValue), L"1") << "a log takes at least one reading";
}

// What the screen's choices store, seen where they stay: parameters 28 to 34.
TEST(LogSettingsRig, StartStoresTheRecordOfTheStopModeInTheParameters) {
    struct Case {
        const char* name;
        int stopMode;
        std::size_t storeEveryEntry;  // of 1, 3, 10, 30, 100, 300, 1000
        int storageRateEntry;         // Sample, Average
        int intervalSeconds;          // edited into the interval's seconds field
        // parameters 28 to 34
        int stored[7];
    };
    // Each keeps the limits of the other stop modes.
    const Case cases[] = {
        {"manual, every reading, sampled", 0, 0, 0, 0, {0, 1, 1, 1, 250, 3723, 0}},
        {"manual, one of ten, averaged", 0, 2, 1, 5, {0, 2, 2, 10, 250, 3723, 5}},
        {"time out, no interval", 1, 2, 0, 0, {1, 1, 1, 0, 250, 3723, 0}},
        {"time out, an interval", 1, 2, 1, 5, {1, 3, 2, 0, 250, 3723, 5}},
        {"measurements, every reading", 2, 0, 0, 0, {2, 1, 1, 1, 250, 3723, 0}},
        {"measurements, one of three", 2, 1, 1, 0, {2, 2, 2, 3, 250, 3723, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(thermopile());
        showLogSettings(rig);
        rig.select(rig.commandIndex(ScreenKey::StopModeCommands, static_cast<std::size_t>(c.stopMode)));
        rig.select(rig.commandIndex(ScreenKey::StoreAllReadingsCommands, c.storeEveryEntry));
        rig.select(rig.commandIndex(ScreenKey::StorageRateCommands, static_cast<std::size_t>(c.storageRateEntry)));
        editField(rig, ScreenKey::DurationCurrentHour, 1);
        editField(rig, ScreenKey::DurationCurrentMinute, 2);
        editField(rig, ScreenKey::DurationCurrentSecond, 3.7);
        editField(rig, ScreenKey::IntervalCurrentHour, 0);
        editField(rig, ScreenKey::IntervalCurrentMinute, 0);
        editField(rig, ScreenKey::IntervalCurrentSecond, c.intervalSeconds);
        editField(rig, ScreenKey::NumberOfReadingsCurrentValue, 250.6);
        startStop(rig);
        const int ids[] = {ParameterId::logStopMode,      ParameterId::logSampling,
                           ParameterId::logGroupMode,     ParameterId::logGroupSize,
                           ParameterId::logPointCount,    ParameterId::logDurationSeconds,
                           ParameterId::logIntervalSeconds};
        for (std::size_t i = 0; i < std::size(ids); ++i) {
            EXPECT_EQ(ParameterStore::getInt(ids[i], -1), c.stored[i]) << "parameter " << ids[i];
        }
    }
}

TEST(LogSettingsRig, StoredSettingsComeBackOnTheScreen) {
    RigOptions options = thermopile();
    options.before = [](board::BoardState&, sim::head::SimulatedHead&) {
        ParameterStore::setInt(ParameterId::logStopMode, 2, true);
        ParameterStore::setInt(ParameterId::logGroupMode, 2, true);
        ParameterStore::setInt(ParameterId::logGroupSize, 5, true);
        ParameterStore::setInt(ParameterId::logPointCount, 77, true);
        ParameterStore::setInt(ParameterId::logDurationSeconds, 5 * 3600 + 61, true);
    };
    ScreenRig rig(options);
    showLogSettings(rig);
    const Sent screen = rig.lastScreen();
    EXPECT_EQ(screen.text(ScreenKey::StopModeValue), L"After Measurements");
    EXPECT_EQ(screen.flag(ScreenKey::IsMeasurementModeVisible), true);
    EXPECT_EQ(screen.text(ScreenKey::StoreAllReadingsValue), L"1 of 5 Readings");
    EXPECT_FALSE(screen.has(ScreenKey::StoreAllReadingsSelectedIndex)) << "5 is not one of the choices";
    EXPECT_EQ(screen.text(ScreenKey::StorageRateValue), L"Average");
    EXPECT_EQ(screen.number(ScreenKey::StorageRateSelectedIndex), 1);
    EXPECT_EQ(screen.text(ScreenKey::NumberOfReadingsValue), L"77");
    EXPECT_EQ(screen.text(ScreenKey::DurationValue), L"005:01:01");
    startStop(rig);
    EXPECT_EQ(ParameterStore::getInt(ParameterId::logGroupSize, -1), 5);
    EXPECT_EQ(ParameterStore::getInt(ParameterId::logSampling, -1), 2);
    EXPECT_EQ(ParameterStore::getInt(ParameterId::logGroupMode, -1), 2);
}

// A log stopped by hand has no use for the time and count limits: they stay as they were stored,
// or as a fresh EEPROM gives them, for the next timed or counted log.
TEST(LogSettingsRig, AManualLogLeavesTheStoredLimitsAsTheyWere) {
    const struct {
        const char* name;
        bool stored;
        const wchar_t* duration;
        const wchar_t* readings;
        int durationSeconds;
        int readingsCount;
    } cases[] = {
        {"stored limits", true, L"005:01:01", L"77", 5 * 3600 + 61, 77},
        {"a fresh EEPROM", false, L"000:01:00", L"10000", 60, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RigOptions options = thermopile();
        options.before = [&](board::BoardState&, sim::head::SimulatedHead&) {
            ParameterStore::setInt(ParameterId::logStopMode, 0, true);
            if (c.stored) {
                ParameterStore::setInt(ParameterId::logPointCount, 77, true);
                ParameterStore::setInt(ParameterId::logDurationSeconds, 5 * 3600 + 61, true);
            }
        };
        ScreenRig rig(options);
        showLogSettings(rig);
        ASSERT_EQ(rig.lastScreen().text(ScreenKey::StopModeValue), L"Manual");
        startStop(rig);
        streamSecond(rig);
        startStop(rig);  // Stop
        ASSERT_TRUE(rig.lastWith(ScreenKey::LoggedToFile)) << "the run did not end";

        EXPECT_EQ(ParameterStore::getInt(ParameterId::logDurationSeconds, -1), c.durationSeconds);
        EXPECT_EQ(ParameterStore::getInt(ParameterId::logPointCount, -1), c.readingsCount);
        showLogSettings(rig);
        EXPECT_EQ(rig.lastScreen().text(ScreenKey::DurationValue), c.duration);
        EXPECT_EQ(rig.lastScreen().text(ScreenKey::NumberOfReadingsValue), c.readings);
    }
}

// A limit of 0 would end the run at its first reading: a timed or counted log runs to the
// limit a fresh EEPROM has instead (a minute, 10000 readings), and keeps that one.
TEST(LogRunRig, ATimedOrCountedLogNeverStopsAtALimitOfZero) {
    const struct {
        const char* name;
        std::size_t stopMode;
        std::vector<std::wstring> zeroed;
        const wchar_t* stopText;
        int parameter;
        int kept;
    } cases[] = {
        {"after a time out",
         1,
         {ScreenKey::DurationCurrentHour, ScreenKey::DurationCurrentMinute,
          ScreenKey::DurationCurrentSecond},
         L"After 00:01:00",
         ParameterId::logDurationSeconds,
         60},
        {"after measurements",
         2,
         {ScreenKey::NumberOfReadingsCurrentValue},
         L"At 10000 Readings",
         ParameterId::logPointCount,
         10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(thermopile());
        showLogSettings(rig);
        rig.select(rig.commandIndex(ScreenKey::StopModeCommands, c.stopMode));
        for (const std::wstring& key : c.zeroed)
            editField(rig, key, 0);
        startStop(rig);
        ASSERT_EQ(rig.shownScreen(), Ui::logBarChartScreen);
        EXPECT_EQ(shownText(rig, ScreenKey::StopMode), c.stopText);
        EXPECT_EQ(ParameterStore::getInt(c.parameter, -1), c.kept);
        rig.clearSent();
        streamSecond(rig);
        streamSecond(rig);
        EXPECT_FALSE(rig.lastWith(ScreenKey::LoggedToFile)) << "the run ended at a limit of 0";
        EXPECT_EQ(caption(rig, ScreenKey::StartStopCommand), L"Stop");
        ASSERT_EQ(logFiles(rig).size(), 1u);
        EXPECT_GT(dataRows(logFiles(rig).front()), 1);
    }
}

TEST(LogSettingsRig, TheNextFileNameTakesTheFirstFreeNumber) {
    const struct {
        std::vector<const char*> present;
        const wchar_t* next;
    } cases[] = {
        {{}, L"File name: 123456_01.txt"},
        {{"123456_01.txt", "123456_02.txt"}, L"File name: 123456_03.txt"},
        {{"123456_01.txt", "123456_03.txt"}, L"File name: 123456_02.txt"},
        {{"999999_01.txt", "123456_01.TXT.bak"}, L"File name: 123456_01.txt"},
    };
    for (const auto& c : cases) {
        ScreenRig rig(thermopile());
        std::filesystem::create_directories(logFolder(rig));
        for (const char* name : c.present) std::ofstream(logFolder(rig) / name) << "x\n";
        showLogSettings(rig);
        EXPECT_EQ(rig.lastScreen().text(ScreenKey::LogFileName), c.next);
    }
}

// Start on a disk without a byte free is not silent: the run's start finds it full and says that
// no log was made.
TEST(LogSettingsRig, TheFreeSpaceIsShownAndStartWithoutAnySaysNoLogWasMade) {
    ScreenRig rig(thermopile());
    const ULONGLONG total = 4000ull * 1024 * 1024;
    platform::files::setFreeSpace(disk, platform::files::DiskSpace{3500000, total, 3500000});
    showLogSettings(rig);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::DiskFreeSpace), L"Free space: 3.34MB");

    platform::files::setFreeSpace(disk, platform::files::DiskSpace{0, total, 0});
    platform::files::setWriteRoom(disk, 0);
    showLogSettings(rig);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::DiskFreeSpace), L"Free space: 0 bytes");
    startStop(rig);
    streamSecond(rig);
    platform::files::setWriteRoom(disk, std::nullopt);
    platform::files::setFreeSpace(disk, std::nullopt);
    const auto results = rig.lastWith(ScreenKey::LoggedToFile);
    ASSERT_TRUE(results) << "the start said nothing";
    EXPECT_EQ(results->text(ScreenKey::LogEndReason), L"Disk full: no log was made");
    EXPECT_TRUE(logFiles(rig).empty());
}

// Start goes to the log display of the measurement screen that parameters 11 and 12 remember for
// the head's mode.
TEST(LogSettingsRig, StartGoesToTheLogDisplayOfTheRememberedScreen) {
    HeadProfile track = HeadProfile::beamPosition();
    track.mode = 5;
    const struct {
        const char* name;
        HeadProfile head;
        int graphType;  // parameter 11
        int trackType;  // parameter 12
        int screen;
    } cases[] = {
        {"bar chart", HeadProfile::thermopile(), 0, 5, Ui::logBarChartScreen},
        {"needle", HeadProfile::thermopile(), 1, 5, Ui::logNeedleScreen},
        {"line graph", HeadProfile::thermopile(), 2, 5, Ui::logLineGraphScreen},
        {"numeric", HeadProfile::thermopile(), 3, 5, Ui::logNumericScreen},
        {"pass/fail", HeadProfile::thermopile(), 4, 5, Ui::logPassFailScreen},
        {"pulse chart", HeadProfile::thermopile(), 9, 5, Ui::logPulseChartScreen},
        {"position", track, 0, 5, Ui::logPositionScreen},
        {"stability", track, 0, 6, Ui::logStabilityScreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(screentest::withScreens(c.head, c.graphType, c.trackType));
        showLogSettings(rig);
        startStop(rig);
        EXPECT_EQ(rig.shownScreen(), c.screen);
        EXPECT_EQ(caption(rig, ScreenKey::StartStopCommand), L"Stop");
        EXPECT_EQ(ParameterStore::getInt(ParameterId::measurementScreen, -1), c.graphType)
            << "the log displays leave the remembered screen alone";
        EXPECT_EQ(shownText(rig, ScreenKey::AbortExitCaption), L"Abort");
        EXPECT_EQ(logFiles(rig).size(), 1u);
    }
}

TEST(LogSettingsRig, AHeadThatDoesNotLogGetsTheDiskOverlay) {
    RigOptions options;
    options.head = HeadProfile::pyroelectricEnergy();
    ScreenRig rig(options);
    rig.clearSent();
    rig.requestScreen(Ui::logSettingsScreen);
    EXPECT_TRUE(sentOverlay(rig, Ui::logDiskOnKeyDisconnectedScreen));
    EXPECT_NE(rig.shownScreen(), Ui::logSettingsScreen);
}

// ---- runs of the log writer ----

TEST(LogRunRig, ProgressComesOnceASecond) {
    ScreenRig rig(thermopile());
    showLogSettings(rig);
    startStop(rig);
    ASSERT_EQ(rig.shownScreen(), Ui::logBarChartScreen);
    std::vector<std::wstring> elapsed;
    std::vector<std::wstring> readings;
    for (int second = 0; second < 3; ++second) {
        rig.clearSent();
        streamSecond(rig);
        std::vector<Sent> progress;
        for (const Sent& sent : rig.sent()) {
            if (sent.has(ScreenKey::ElapsedTime)) progress.push_back(sent);
        }
        ASSERT_EQ(progress.size(), 1u) << "second " << second;
        EXPECT_TRUE(progress.front().has(ScreenKey::Readings));
        EXPECT_FALSE(progress.front().has(ScreenKey::LoggedToFile));
        elapsed.push_back(progress.front().text(ScreenKey::ElapsedTime));
        readings.push_back(progress.front().text(ScreenKey::Readings));
    }
    // The rig waits for the writer at every hand-over, so each second's status covers every
    // reading handed over until its tick.
    EXPECT_GT(std::stoi(readings[0]), 0);
    EXPECT_LT(std::stoi(readings[0]), std::stoi(readings[1]));
    EXPECT_LT(std::stoi(readings[1]), std::stoi(readings[2]));
    EXPECT_EQ(elapsed.front().substr(0, 7), L"000:00:");
    EXPECT_LT(elapsed[0], elapsed[1]);
    EXPECT_LT(elapsed[1], elapsed[2]);
    EXPECT_EQ(caption(rig, ScreenKey::StartStopCommand), L"Stop");
}

TEST(LogRunRig, ARunThatReachesItsNumberOfReadingsEndsByItself) {
    ScreenRig rig(thermopile());
    showLogSettings(rig);
    rig.select(rig.commandIndex(ScreenKey::StopModeCommands, 2));
    editField(rig, ScreenKey::NumberOfReadingsCurrentValue, 5);
    rig.select(rig.commandIndex(ScreenKey::SetNumberOfReadings));
    startStop(rig);
    ASSERT_EQ(rig.shownScreen(), Ui::logBarChartScreen);
    EXPECT_EQ(shownText(rig, ScreenKey::StopMode), L"At 5 Readings");
    rig.clearSent();
    for (int second = 0; second < 5 && !rig.lastWith(ScreenKey::LoggedToFile); ++second) {
        streamSecond(rig);
    }
    const auto results = rig.lastWith(ScreenKey::LoggedToFile);
    ASSERT_TRUE(results) << "the run did not end";
    EXPECT_EQ(overlaysSent(rig, Ui::logFinishedScreen), 1);
    EXPECT_EQ(results->flag(ScreenKey::DiskFullError), false);
    EXPECT_EQ(results->text(ScreenKey::TotalReadings), L"Total readings: 5");
    EXPECT_EQ(results->text(ScreenKey::OverValue), L"Number of overrange: 0");
    EXPECT_EQ(results->get<Ui::Command>(ScreenKey::StartStopCommand)->caption, L"Start");
    EXPECT_EQ(results->text(ScreenKey::AbortExitCaption), L"Exit");
    ASSERT_EQ(logFiles(rig).size(), 1u);
    EXPECT_EQ(dataRows(logFiles(rig).front()), 5);
}

// A disk that refuses every write: the run fails where the file is begun (its header), and its
// first status then ends it.
TEST(LogRunRig, AWriteFailureEndsTheRunWithDiskFullError) {
    ScreenRig rig(thermopile());
    showLogSettings(rig);
    platform::files::setWriteFailure(disk, ERROR_DISK_FULL);
    startStop(rig);
    ASSERT_EQ(rig.shownScreen(), Ui::logBarChartScreen);
    rig.clearSent();
    streamSecond(rig);
    platform::files::setWriteFailure(disk, ERROR_SUCCESS);
    const auto results = rig.lastWith(ScreenKey::LoggedToFile);
    ASSERT_TRUE(results) << "the run did not end";
    EXPECT_EQ(results->flag(ScreenKey::DiskFullError), true);
    EXPECT_EQ(results->get<Ui::Command>(ScreenKey::StartStopCommand)->caption, L"Start");
    EXPECT_EQ(overlaysSent(rig, Ui::logFinishedScreen), 1);
}

// From the log settings a run of a second, stopped: its file is the first in the folder.
void logARun(ScreenRig& rig) {
    showLogSettings(rig);
    startStop(rig);
    streamSecond(rig);
    startStop(rig);  // Stop
    ASSERT_EQ(logFiles(rig).size(), 1u);
}

// A run after another on a disk that is full: its file cannot take its header, and is not kept.
// The box says that no log was made, names no file and shows none of the first run's figures, and
// no figure as a unit without its number.
TEST(LogRunRig, AStartOnAFullDiskSaysNoLogWasMade) {
    ScreenRig rig(thermopile());
    ASSERT_NO_FATAL_FAILURE(logARun(rig));
    platform::files::setWriteFailure(disk, ERROR_DISK_FULL);
    rig.clearSent();
    startStop(rig);
    streamSecond(rig);
    platform::files::setWriteFailure(disk, ERROR_SUCCESS);
    const auto results = rig.lastWith(ScreenKey::LoggedToFile);
    ASSERT_TRUE(results) << "the run did not end";
    EXPECT_EQ(results->text(ScreenKey::LogEndReason), L"Disk full: no log was made");
    EXPECT_EQ(results->flag(ScreenKey::IsLogCutShort), true);
    EXPECT_EQ(results->text(ScreenKey::LoggedToFile), L"");
    EXPECT_EQ(results->text(ScreenKey::TotalReadings), L"Total readings: 0");
    for (const std::wstring* key : {&ScreenKey::LogMinValue, &ScreenKey::LogMaxValue,
                                    &ScreenKey::LogAverageValue, &ScreenKey::LogStdValue}) {
        EXPECT_EQ(results->text(*key), L"") << narrow(*key);
    }
    EXPECT_EQ(logFiles(rig).size(), 1u);
}

// How a card leaves the slot the rig's disk folder stands for: the folder is deleted, or another
// folder takes its place (what a lazy unmount leaves at the mount point).
struct CardPull {
    const char* name;
    void (*pull)(const std::filesystem::path& folder);
};

const CardPull cardPulls[] = {
    {"folder deleted",
     [](const std::filesystem::path& folder) { std::filesystem::remove_all(folder); }},
    {"folder replaced",
     [](const std::filesystem::path& folder) {
         std::filesystem::rename(folder, folder.string() + "-pulled");
         std::filesystem::create_directory(folder);
     }},
};

// A card pulled out during a run: the next write fails, and the next status (a second later at
// most) ends the run with the text of a missing disk, not of a full one; the box counts the
// readings that reached the disk before it went.
TEST(LogRunRig, ADiskPulledOutEndsTheRunWithTheMissingDiskText) {
    for (const CardPull& c : cardPulls) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(thermopile());
        showLogSettings(rig);
        startStop(rig);
        ASSERT_EQ(rig.shownScreen(), Ui::logBarChartScreen);
        streamSecond(rig);
        // The rig waits for the writer at each hand-over: no batch is on its way now.
        ASSERT_EQ(logFiles(rig).size(), 1u);
        const int onDisk = dataRows(logFiles(rig).front());
        ASSERT_GT(onDisk, 0);

        c.pull(rig.runDir() / "disk");
        rig.clearSent();
        streamSecond(rig);
        const auto results = rig.lastWith(ScreenKey::LoggedToFile);
        ASSERT_TRUE(results) << "the run goes on without its disk";
        EXPECT_EQ(overlaysSent(rig, Ui::logFinishedScreen), 1);
        EXPECT_EQ(results->flag(ScreenKey::DiskGoneError), true);
        EXPECT_EQ(results->flag(ScreenKey::DiskFullError), false);
        EXPECT_EQ(results->text(ScreenKey::TotalReadings),
                  L"Total readings: " + std::to_wstring(onDisk));
        EXPECT_EQ(results->get<Ui::Command>(ScreenKey::StartStopCommand)->caption, L"Start");
    }
}

// ---- how a run ends ----

bool boxShown(const ScreenRig& rig) { return rig.lastWith(ScreenKey::LoggedToFile).has_value(); }

// Readings a second at a time until the run's end is shown, for `seconds` at most.
void streamUntilTheBox(ScreenRig& rig, int seconds) {
    for (int second = 0; second < seconds && !boxShown(rig); ++second) {
        streamSecond(rig);
    }
}

// The clock alone a second at a time (the head sends no readings) until the run's end is shown.
// Before each step the head thread has answered what it was asked: the meter's way to a head
// that left runs through several exchanges with it, which on a loaded machine can take longer
// than the steps of the clock take to run.
void waitForTheBox(ScreenRig& rig, int seconds) {
    for (int second = 0; second < seconds; ++second) {
        ASSERT_TRUE(rig.awaitHeadThread());
        if (boxShown(rig)) return;
        rig.advance(1000);
    }
}

// The disk says it has `available` of `total` bytes free until the run's end is shown. The writer
// looks at its disk once every 1001 passes, one pass for each batch the 100 ms timer hands over.
void reportFreeSpaceUntilTheBox(ScreenRig& rig, ULONGLONG available, ULONGLONG total) {
    platform::files::setFreeSpace(disk, platform::files::DiskSpace{available, total, available});
    for (int batch = 0; batch < 1100 && !boxShown(rig); ++batch) {
        rig.advance(100);
    }
    platform::files::setFreeSpace(disk, std::nullopt);
}

// The index in `sent` of the last request that `is` picks; -1 when none.
template <class Pick>
int lastIndex(const std::vector<Sent>& sent, Pick is) {
    for (int i = static_cast<int>(sent.size()) - 1; i >= 0; --i) {
        if (is(sent[static_cast<std::size_t>(i)])) return i;
    }
    return -1;
}

struct RunEnd {
    const char* name;
    // On the log settings, before Start.
    std::function<void(ScreenRig&)> set;
    // After a second of the run: what ends it.
    std::function<void(ScreenRig&)> end;
    const wchar_t* reason;
    // The run ended before the user or its limit ended it.
    bool cutShort;
    bool fileStays;
};

const RunEnd runEnds[] = {
    {"the Stop key", nullptr, [](ScreenRig& rig) { startStop(rig); }, L"Stopped with the Stop key",
     false, true},
    {"the time set",
     [](ScreenRig& rig) {
         rig.select(rig.commandIndex(ScreenKey::StopModeCommands, 1));
         editField(rig, ScreenKey::DurationCurrentHour, 0);
         editField(rig, ScreenKey::DurationCurrentMinute, 0);
         editField(rig, ScreenKey::DurationCurrentSecond, 2);
     },
     [](ScreenRig& rig) { streamUntilTheBox(rig, 5); }, L"Stopped after 00:00:02, as set", false,
     true},
    {"the number of readings set",
     [](ScreenRig& rig) {
         rig.select(rig.commandIndex(ScreenKey::StopModeCommands, 2));
         editField(rig, ScreenKey::NumberOfReadingsCurrentValue, 25);
         rig.select(rig.commandIndex(ScreenKey::SetNumberOfReadings));
     },
     [](ScreenRig& rig) { streamUntilTheBox(rig, 5); }, L"Stopped at 25 readings, as set", false,
     true},
    {"a full disk", nullptr,
     [](ScreenRig& rig) {
         platform::files::WriteRoomScope full(disk, 40);
         streamUntilTheBox(rig, 3);
     },
     L"Disk full: the log is incomplete", true, true},
    {"a disk pulled out", nullptr,
     [](ScreenRig& rig) {
         std::filesystem::remove_all(rig.runDir() / "disk");
         streamUntilTheBox(rig, 3);
     },
     L"No log disk", true, false},
    {"less free space than a log keeps", nullptr,
     [](ScreenRig& rig) { reportFreeSpaceUntilTheBox(rig, 663, 65536); },
     L"Free space 663 bytes,\nunder the 19.1MB a log keeps free", true, true},
    {"a disk that reports more room than it has", nullptr,
     [](ScreenRig& rig) { reportFreeSpaceUntilTheBox(rig, 2000000000, 1000000000); },
     L"The disk reports more free space than it holds", true, true},
    {"a head that leaves", nullptr,
     [](ScreenRig& rig) {
         rig.head().plugIn(HeadProfile::noSensor());
         waitForTheBox(rig, 10);
     },
     L"The head was unplugged or changed", true, true},
    {"the host restarting the head", nullptr,
     [](ScreenRig& rig) {
         rig.brain().restartHead();
         waitForTheBox(rig, 10);
     },
     L"The host restarted the head", true, true},
    {"the host restarting the meter", nullptr,
     [](ScreenRig& rig) {
         rig.brain().restartApplication();
         waitForTheBox(rig, 10);
     },
     L"The host restarted the meter", true, true},
    {"the host changing the measuring mode", nullptr,
     [](ScreenRig& rig) {
         rig.brain().setMeasuringModeFromHost(3, 1);
         waitForTheBox(rig, 10);
     },
     L"The host changed the measuring mode", true, true},
    {"the host going to the instrument settings", nullptr,
     [](ScreenRig& rig) {
         rig.brain().setMeasuringModeFromHost(1, 1);
         waitForTheBox(rig, 10);
     },
     L"The host changed the measuring mode", true, true},
};

// One run that ends as `c` says: the box, its reason and the file.
void checkRunEnd(const RunEnd& c) {
    ScreenRig rig(thermopile());
    showLogSettings(rig);
    if (c.set) c.set(rig);
    startStop(rig);
    ASSERT_EQ(rig.shownScreen(), Ui::logBarChartScreen);
    streamSecond(rig);
    rig.clearSent();

    c.end(rig);
    EXPECT_EQ(overlaysSent(rig, Ui::logFinishedScreen), 1);
    EXPECT_EQ(logFiles(rig).size(), c.fileStays ? 1u : 0u);
    const auto results = rig.lastWith(ScreenKey::LogEndReason);
    ASSERT_TRUE(results) << "the run did not say why it ended";
    EXPECT_EQ(results->text(ScreenKey::LogEndReason), c.reason);
    EXPECT_EQ(results->flag(ScreenKey::IsLogCutShort), c.cutShort);
    // One rule for the figures, whatever ended the run: each at its own exponent with four
    // significant digits, as the file's block writes them (the ramp starts at 1 W).
    const auto figures = rig.lastWith(ScreenKey::LogMinValue);
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->text(ScreenKey::LogMinValue), L"1.000W");
    const std::vector<Sent> sent = rig.sent();
    const int box = lastIndex(sent, [](const Sent& s) {
        return s.kind == Sent::overlay && s.screenNumber == Ui::logFinishedScreen;
    });
    const int screen = lastIndex(sent, [](const Sent& s) { return s.kind == Sent::screen; });
    EXPECT_GT(box, screen) << "a screen sent after the box cleared it";
}

// However a run ends, the "Log finished" box says why, over whatever screen the meter shows then;
// the file it names keeps the readings that reached the disk.
TEST(LogRunRig, EveryEndOfARunSaysWhyInTheBox) {
    for (const RunEnd& c : runEnds) {
        SCOPED_TRACE(c.name);
        checkRunEnd(c);
    }
}

// While the disk has less free space than a log keeps, the log display says so beside its
// progress: the log ends at the writer's next disk check.
TEST(LogRunRig, TheLogDisplayWarnsWhileTheDiskHasLessThanALogKeepsFree) {
    const struct {
        const char* name;
        ULONGLONG available;
        bool low;
        const wchar_t* warning;
    } cases[] = {
        {"a nearly full disk", 663, true, L"Disk low: 663 bytes"},
        {"a byte short of 20 000 000", 19999999, true, L"Disk low: 19.1MB"},
        {"20 000 000 bytes free", 20000000, false, nullptr},
        {"1.46GB free", 1500ull * 1024 * 1024, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(thermopile());
        platform::files::setFreeSpace(
            disk, platform::files::DiskSpace{c.available, 2000ull * 1024 * 1024, c.available});
        showLogSettings(rig);
        startStop(rig);
        rig.clearSent();
        streamSecond(rig);
        platform::files::setFreeSpace(disk, std::nullopt);
        const auto progress = rig.lastWith(ScreenKey::ElapsedTime);
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->flag(ScreenKey::IsLogDiskLow), c.low);
        if (c.warning) {
            EXPECT_EQ(progress->text(ScreenKey::LogDiskLow), c.warning);
        }
        EXPECT_FALSE(boxShown(rig)) << "the log goes on until the writer's disk check";
        startStop(rig);  // Stop
        const auto last = rig.lastWith(ScreenKey::IsLogDiskLow);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->flag(ScreenKey::IsLogDiskLow), false) << "the warning outlived the run";
    }
}

// With two cards in, the free space the log settings show and the one the log display watches
// are those of the card the log goes to: the first one, unless its log folder cannot be had there
// (a file holds its name), and then the second. The two cards have different room.
TEST(LogRunRig, WithTwoCardsTheFreeSpaceIsThatOfTheCardTheLogGoesTo) {
    const struct {
        const char* name;
        bool firstHoldsNoFolder;
        const char* folder;  // of the run folder, where the log goes
        const wchar_t* freeSpace;
        bool low;
    } cases[] = {
        {"both cards take logs", false, "disk", L"Free space: 1.46GB", false},
        {"a file named Log Files on the first", true, "disk2", L"Free space: 3.34MB", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(thermopile());
        std::filesystem::create_directories(rig.runDir() / "disk2");
        platform::files::MountScope second(L"\\Removable Disk2", rig.runDir() / "disk2");
        if (c.firstHoldsNoFolder) {
            std::ofstream(rig.runDir() / "disk" / "Log Files") << "notes\n";
            ASSERT_TRUE(std::filesystem::is_regular_file(rig.runDir() / "disk" / "Log Files"));
        }
        const ULONGLONG total = 2000ull * 1024 * 1024;
        const ULONGLONG ample = 1500ull * 1024 * 1024;
        platform::files::setFreeSpace(disk, platform::files::DiskSpace{ample, total, ample});
        platform::files::setFreeSpace(L"\\Removable Disk2",
                                      platform::files::DiskSpace{3500000, total, 3500000});
        showLogSettings(rig);
        EXPECT_EQ(rig.lastScreen().text(ScreenKey::DiskFreeSpace), c.freeSpace);
        startStop(rig);
        rig.clearSent();
        streamSecond(rig);
        const auto progress = rig.lastWith(ScreenKey::ElapsedTime);
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->flag(ScreenKey::IsLogDiskLow), c.low);
        if (c.low) {
            EXPECT_EQ(progress->text(ScreenKey::LogDiskLow), L"Disk low: 3.34MB");
        }
        startStop(rig);  // Stop
        platform::files::setFreeSpace(disk, std::nullopt);
        platform::files::setFreeSpace(L"\\Removable Disk2", std::nullopt);
        std::vector<std::filesystem::path> written;
        for (const auto& entry :
             std::filesystem::directory_iterator(rig.runDir() / c.folder / "Log Files")) {
            written.push_back(entry.path());
        }
        ASSERT_EQ(written.size(), 1u) << "the log is on " << c.folder;
        EXPECT_GT(dataRows(written.front()), 0);
    }
}

TEST(LogRunRig, StartAgainWritesASecondFileAndResetsTheDisplay) {
    ScreenRig rig(thermopile());
    ASSERT_NO_FATAL_FAILURE(logARun(rig));
    const std::string first = fileText(logFiles(rig).front());

    rig.clearSent();
    startStop(rig);
    const auto restart = rig.lastWith(ScreenKey::AbortExitCaption);
    ASSERT_TRUE(restart);
    EXPECT_EQ(restart->text(ScreenKey::AbortExitCaption), L"Abort");
    EXPECT_EQ(restart->get<Ui::Command>(ScreenKey::StartStopCommand)->caption, L"Stop");
    EXPECT_EQ(restart->number(ScreenKey::GraphicReading), 0) << "the bar reads 0 until the next reading";
    streamSecond(rig);
    startStop(rig);  // Stop
    const auto files = logFiles(rig);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "123456_01.txt");
    EXPECT_EQ(files[1].filename(), "123456_02.txt");
    EXPECT_EQ(fileText(files[0]), first) << "the first file stays as it was";
    EXPECT_GT(dataRows(files[1]), 0);
}

TEST(LogRunRig, AStartThatFailsShowsTheDiskOverlay) {
    ScreenRig rig(thermopile());
    showLogSettings(rig);
    // The disk goes between the settings screen and Start.
    platform::files::unmount(disk);
    rig.clearSent();
    startStop(rig);
    EXPECT_TRUE(sentOverlay(rig, Ui::logDiskOnKeyDisconnectedScreen));
    EXPECT_EQ(rig.shownScreen(), Ui::logSettingsScreen) << "the display keeps the settings screen";
    platform::files::mount(disk, rig.runDir() / "disk");
    // Leaving touches no file.
    rig.requestScreen(Ui::mainMenuScreen);
    EXPECT_TRUE(logFiles(rig).empty());
}

// After a finished run a Start without a disk shows the overlay; the Start after it shows the
// previous run's results again (the state still counts the failed start as a run).
TEST(LogRunRig, AFailedStartAgainShowsTheOverlayThenThePreviousResults) {
    ScreenRig rig(thermopile());
    showLogSettings(rig);
    startStop(rig);
    streamSecond(rig);
    startStop(rig);  // Stop
    const auto results = rig.lastWith(ScreenKey::LoggedToFile);
    ASSERT_TRUE(results);

    platform::files::unmount(disk);
    rig.clearSent();
    startStop(rig);
    EXPECT_TRUE(sentOverlay(rig, Ui::logDiskOnKeyDisconnectedScreen));
    EXPECT_FALSE(rig.lastWith(ScreenKey::LoggedToFile));
    platform::files::mount(disk, rig.runDir() / "disk");

    rig.clearSent();
    startStop(rig);
    const auto again = rig.lastWith(ScreenKey::LoggedToFile);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(ScreenKey::LoggedToFile), results->text(ScreenKey::LoggedToFile));
    EXPECT_EQ(again->text(ScreenKey::TotalReadings), results->text(ScreenKey::TotalReadings));
    EXPECT_EQ(overlaysSent(rig, Ui::logFinishedScreen), 1);
    EXPECT_EQ(logFiles(rig).size(), 1u);
}

}  // namespace
