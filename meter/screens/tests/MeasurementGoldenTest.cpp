// One picture per view of the measurement and log screens, in a fixed state: English, the manual
// clock's date, a fixed battery, a head profile with a repeatable reading sequence, a fixed number
// of readings on the graphs and fixed files on the disk. The pictures are compared with the golden
// ones (VELTRIX_UPDATE_GOLDEN=1 draws them anew; look at every picture you change).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/GoldenViews.h"
#include "meter/screens/tests/LogFileFixtures.h"
#include "meter/screens/tests/MeasurementRigSteps.h"
#include "testsupport/GoldenScreen.h"

namespace {

using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::stream;
using sim::head::HeadProfile;
using sim::head::ValueSequence;

std::filesystem::path golden(const std::string& name) {
    return std::filesystem::path(VELTRIX_SCREEN_GOLDEN_DIR) / (name + ".png");
}

// The head, the remembered screen kinds (parameters 11 and 12) and a fixed board.
RigOptions fixedState(HeadProfile head, int graphType, int trackType = 5) {
    RigOptions options;
    options.head = std::move(head);
    options.before = [graphType, trackType](board::BoardState& board, sim::head::SimulatedHead&) {
        board.setBattery(3900, 5000, false);
        board.setHardwareVersion(3);
        ParameterStore::setInt(ParameterId::measurementScreen, graphType, true);
        ParameterStore::setInt(ParameterId::positionScreen, trackType, true);
    };
    return options;
}

HeadProfile thermopile() {
    HeadProfile head = HeadProfile::thermopile();
    head.values = ValueSequence::ramp(1.0, 2.5, 16);
    return head;
}

HeadProfile beamInTrackMode() {
    HeadProfile head = HeadProfile::beamPosition();
    head.mode = 5;
    head.values = ValueSequence::constant(1.25);
    return head;
}

HeadProfile photodiodeInMode(int mode) {
    HeadProfile head = HeadProfile::photodiode();
    head.mode = mode;
    head.values = ValueSequence::constant(1e-3);
    return head;
}

// The measurement screen of the head's mode with a fixed number of readings on it.
void measure(ScreenRig& rig) {
    rig.requestScreen(Ui::defaultScreen);
    stream(rig, 30);
}

// The exposure or dosage screen of the head's mode with a run started and its first pulses in.
void accumulate(ScreenRig& rig) {
    rig.requestScreen(Ui::defaultScreen);
    rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
    stream(rig, 20);
}

// The log display of the head's mode, started from the log settings, three seconds into its run.
void logging(ScreenRig& rig) {
    rig.requestScreen(Ui::logSettingsScreen);
    rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
    stream(rig, 43);
}

// Two log files of fixed content on the disk; the first with the columns asked for.
void writeLogFiles(ScreenRig& rig, logfixtures::Columns columns = {}) {
    const auto folder = rig.runDir() / "disk" / "Log Files";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "123456_01.txt", std::ios::binary) << logfixtures::logText(25, columns);
    std::ofstream(folder / "123456_02.txt", std::ios::binary) << logfixtures::logText(3);
}

// The log files screen's Open on the first file, and its count after the first page.
void openViewer(ScreenRig& rig) {
    rig.requestScreen(Ui::logFilesScreen);
    rig.select(rig.commandIndex(ScreenKey::OpenFile));
    rig.advance(0);
}

void fixedFreeSpace() {
    const ULONGLONG megabyte = 1024ull * 1024ull;
    platform::files::setFreeSpace(
        L"\\Removable Disk",
        platform::files::DiskSpace{1500 * megabyte, 2000 * megabyte, 1500 * megabyte});
}

// A disk with less free space than a log keeps (a card of 64 KiB).
void nearlyFullDisk() {
    platform::files::setFreeSpace(L"\\Removable Disk", platform::files::DiskSpace{663, 65536, 663});
}

// The log display with its run ended by `end`: after it, the clock alone, one batch of the log
// writer at a time (its disk check comes after 1001 of them), until the "Log finished" box.
std::function<void(ScreenRig&)> endedBy(std::function<void(ScreenRig&)> end) {
    return [end](ScreenRig& rig) {
        logging(rig);
        rig.clearSent();
        end(rig);
        // The head thread answers what it was asked before each step of the clock: a head that
        // left is met through exchanges with it, which must not fall behind the clock.
        for (int batch = 0; batch < 1100; ++batch) {
            ASSERT_TRUE(rig.awaitHeadThread());
            if (rig.lastWith(ScreenKey::LoggedToFile)) return;
            rig.advance(100);
        }
    };
}

struct View {
    const char* name;
    std::function<RigOptions()> options;
    std::function<void(ScreenRig&)> show;
};

class MeasurementGolden : public testing::TestWithParam<View> {};

TEST_P(MeasurementGolden, LooksAsItDid) {
    const View& view = GetParam();
    ScreenRig rig(view.options());
    // After the power manager's first evaluation, so that the battery symbol shows.
    rig.advance(2100);
    fixedFreeSpace();
    view.show(rig);
    rig.settle();
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden(view.name)));
    platform::files::setFreeSpace(L"\\Removable Disk", std::nullopt);
}

RigOptions graph(int type) {
    return fixedState(thermopile(), type);
}

const View views[] = {
    {"BarChart", [] { return graph(0); }, measure},
    {"BarChartFunctions",
     [] {
         RigOptions options = graph(0);
         options.before = [screens = options.before](board::BoardState& board, sim::head::SimulatedHead& head) {
             screens(board, head);
             ParameterStore::setInt(ParameterId::functionsMeasuringMode, 2, true);
             ParameterStore::setDouble(ParameterId::functionScaleFactor, 2.0, true);
             ParameterStore::setDouble(ParameterId::functionReference, 0.5, true);
         };
         return options;
     },
     measure},
    {"Needle", [] { return graph(1); }, measure},
    {"LineGraph", [] { return graph(2); }, measure},
    {"Numeric", [] { return graph(3); }, measure},
    {"PassFail", [] { return graph(4); }, measure},
    {"PulseChart", [] { return graph(9); }, measure},
    {"Position", [] { return fixedState(beamInTrackMode(), 0, 5); }, measure},
    // Centred on the last reading: the chords through the centre, the scale's labels kept.
    {"PositionCentred", [] { return fixedState(beamInTrackMode(), 0, 5); },
     [](ScreenRig& rig) {
         measure(rig);
         rig.select(rig.commandIndex(ScreenKey::CenterCommand));
         stream(rig, 2);
     }},
    {"Stability", [] { return fixedState(beamInTrackMode(), 0, 6); }, measure},
    {"Exposure", [] { return fixedState(photodiodeInMode(4), 0); }, accumulate},
    {"Dosage", [] { return fixedState(photodiodeInMode(10), 0); }, accumulate},
    // Before Start both show a run of nothing: 0 in the head's unit, no time, no pulses.
    {"ExposureBeforeStart", [] { return fixedState(photodiodeInMode(4), 0); },
     [](ScreenRig& rig) { rig.requestScreen(Ui::defaultScreen); }},
    {"DosageBeforeStart", [] { return fixedState(photodiodeInMode(10), 0); },
     [](ScreenRig& rig) { rig.requestScreen(Ui::defaultScreen); }},
    {"Zeroing", [] { return graph(0); },
     [](ScreenRig& rig) { rig.requestScreen(Ui::zeroingScreen); }},
    {"LogSettings", [] { return graph(0); },
     [](ScreenRig& rig) { rig.requestScreen(Ui::logSettingsScreen); }},
    {"LogBarChart", [] { return graph(0); }, logging},
    {"LogNeedle", [] { return graph(1); }, logging},
    {"LogLineGraph", [] { return graph(2); }, logging},
    {"LogNumeric", [] { return graph(3); }, logging},
    {"LogPassFail", [] { return graph(4); }, logging},
    {"LogPulseChart", [] { return graph(9); }, logging},
    {"LogPosition", [] { return fixedState(beamInTrackMode(), 0, 5); }, logging},
    {"LogStability", [] { return fixedState(beamInTrackMode(), 0, 6); }, logging},
    {"LogFinished", [] { return graph(0); },
     [](ScreenRig& rig) {
         logging(rig);
         rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
     }},
    // The run stopped and its box closed: Zoom shows a fifth of the held scale around the reading
    // shown.
    {"LogBarChartFinishedZoomed", [] { return graph(0); },
     [](ScreenRig& rig) {
         logging(rig);
         rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
         rig.press(L"SoftKey1");  // OK
         rig.select(rig.commandIndex(ScreenKey::ZoomCommand));
     }},
    {"LogFinishedDiskGone", [] { return graph(0); },
     [](ScreenRig& rig) {
         logging(rig);
         // The card pulled out: its folder goes, and the next status ends the run.
         std::filesystem::remove_all(rig.runDir() / "disk");
         stream(rig, 15);
     }},
    {"LogFinishedCannotCreate", [] { return graph(0); },
     [](ScreenRig& rig) {
         // The disk refuses the new file: the run ends at its first status, saying why.
         platform::files::WriteFailureScope refused(L"\\Removable Disk", ERROR_ACCESS_DENIED);
         logging(rig);
     }},
    {"LogFinishedDiskFullAtStart", [] { return graph(0); },
     [](ScreenRig& rig) {
         // The file cannot take its header: the run ends at its first status, and no log was made.
         platform::files::WriteFailureScope full(L"\\Removable Disk", ERROR_DISK_FULL);
         logging(rig);
     }},
    {"LogBarChartDiskLow", [] { return graph(0); },
     [](ScreenRig& rig) {
         nearlyFullDisk();
         logging(rig);
     }},
    {"LogFinishedLowSpace", [] { return graph(0); }, endedBy([](ScreenRig&) { nearlyFullDisk(); })},
    {"LogFinishedHeadLeft", [] { return graph(0); },
     endedBy([](ScreenRig& rig) { rig.head().plugIn(HeadProfile::noSensor()); })},
    {"LogFinishedHostChangedMode", [] { return graph(0); },
     endedBy([](ScreenRig& rig) { rig.brain().setMeasuringModeFromHost(3, 1); })},
    {"LogFiles", [] { return graph(0); },
     [](ScreenRig& rig) {
         writeLogFiles(rig);
         rig.requestScreen(Ui::logFilesScreen);
     }},
    {"LogFileViewer", [] { return graph(0); },
     [](ScreenRig& rig) {
         writeLogFiles(rig);
         openViewer(rig);
     }},
    {"LogFileViewerSummaryDisagrees", [] { return graph(0); },
     [](ScreenRig& rig) {
         const auto folder = rig.runDir() / "disk" / "Log Files";
         std::filesystem::create_directories(folder);
         std::string text = logfixtures::header("Power", "92") + logfixtures::titleLine();
         for (int n = 1; n <= 250; ++n)
             text += logfixtures::row(n);
         std::ofstream(folder / "123456_01.txt", std::ios::binary) << text;
         openViewer(rig);
     }},
    {"LogFileViewerFunctions", [] { return graph(0); },
     [](ScreenRig& rig) {
         writeLogFiles(rig, logfixtures::Columns{.function = true});
         openViewer(rig);
     }},
    {"LogFileViewerPosition", [] { return graph(0); },
     [](ScreenRig& rig) {
         writeLogFiles(rig, logfixtures::Columns{.position = true});
         openViewer(rig);
     }},
    {"LogDiskOnKeyDisconnected", [] { return graph(0); },
     [](ScreenRig& rig) {
         platform::files::unmount(L"\\Removable Disk");
         rig.requestScreen(Ui::logSettingsScreen);
         // The rig unmounts it again at its end.
         platform::files::mount(L"\\Removable Disk", rig.runDir() / "disk");
     }},
};

INSTANTIATE_TEST_SUITE_P(Views, MeasurementGolden, testing::ValuesIn(views),
                         [](const testing::TestParamInfo<View>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

std::vector<screentest::GoldenView> screentest::measurementGoldenViews() { return goldenViewsOf(views); }
