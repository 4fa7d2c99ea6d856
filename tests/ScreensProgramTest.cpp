// What the meter's screens show as a user meets them in the program: keys on standard input, the
// host on the USB socket, and the screen saved on SIGUSR2. Screens are waited for by taking
// snapshots until they settle, never by a fixed pause.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/PngFile.h"
#include "tests/HeadlessMeter.h"
#include "tests/MeterScreenText.h"
#include "tests/ScreenFigures.h"
#include "tests/ScreenSteps.h"
#include "testsupport/HostClient.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::gdi::PngImage;
using programtest::ask;
using programtest::settled;
using testsupport::HostClient;
using Meter = programtest::HeadlessMeter;

using programtest::cut;
using programtest::inkIn;
using programtest::press;
using programtest::pressAll;

// A measuring mode the host chooses: the meter shows its measurement screen with its soft keys,
// and "Menu" there leads back to the main menu.
bool hostChoosesMode(Meter& meter, const fs::path& runDir, int mode);

bool hostChoosesMode(Meter& meter, const fs::path& runDir, int mode) {
    const PngImage menu = programtest::golden("main-menu.png");
    if (ask(runDir, "$MM " + std::to_string(mode)).substr(0, 1) != "*") return false;
    // The first picture that differs from the menu can be the measurement screen still being
    // built: its soft keys are there once they hold still.
    return settled(meter, menu, programtest::softKeyRow).has_value();
}

// The main menu's items from Measure down: Sensor settings is the fifth, Log settings the seventh,
// Files the eighth.
constexpr std::initializer_list<const char*> toSensorSettings = {"Down", "Down", "Down", "Down", "Enter"};
constexpr std::initializer_list<const char*> toLogSettings = {"Down", "Down", "Down", "Down", "Down", "Down", "Enter"};
constexpr std::initializer_list<const char*> toFiles = {"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Enter"};

// A photodiode in its low-frequency power mode has more settings than the sensor settings' table
// holds above its help: the rows scroll inside the table and never reach into the help, which
// stays blank while a row without help is selected.
TEST(ScreensProgram, TheSensorSettingsRowsScrollAndLeaveTheHelpAlone) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head", "photodiode"});
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    ASSERT_TRUE(hostChoosesMode(meter, dir.path() / "run", 16));
    meter.keys("SoftKey1\n");  // Menu
    ASSERT_TRUE(meter.waitForScreen(programtest::golden("main-menu.png")));
    const auto settings = pressAll(meter, toSensorSettings, programtest::golden("main-menu.png"));
    ASSERT_TRUE(settings);
    // The fifth row, the filter, has no help.
    const auto filter = pressAll(meter, {"Down", "Down", "Down", "Down"}, *settings);
    ASSERT_TRUE(filter);
    constexpr RECT helpArea{6, 166, 314, 219};
    EXPECT_EQ(inkIn(*filter, helpArea), 0) << "rows drawn over the help";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// Before Start the dosage screen shows its run as the exposure screen does: a sum of 0 in the
// head's unit, no time, no pulses. A screen comes before the head's replies that fill it, so each
// is waited for until it shows its figures, not only until it holds still.
TEST(ScreensProgram, BeforeStartTheDosageShowsItsRunAsTheExposureDoes) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head", "photodiode"});
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    const auto drawn =
        platform::gdi::loadPng(std::string(VELTRIX_SCREEN_GOLDEN_DIR) + "/ExposureBeforeStart.png");
    ASSERT_TRUE(drawn);
    constexpr RECT reading{130, 24, 320, 100};
    constexpr RECT timeAndPulses{0, 100, 320, 140};
    const auto figuresOf = [&](const PngImage& image) {
        return std::vector{cut(image, reading), cut(image, timeAndPulses)};
    };
    const auto showsTheExposuresFigures = [&](const PngImage& image) { return figuresOf(image) == figuresOf(*drawn); };
    ASSERT_TRUE(hostChoosesMode(meter, dir.path() / "run", 4));
    const auto exposure = meter.waitForScreen(showsTheExposuresFigures);
    ASSERT_TRUE(exposure && showsTheExposuresFigures(*exposure)) << "the exposure before Start";
    ASSERT_EQ(ask(dir.path() / "run", "$MM 10").substr(0, 1), "*");
    // The dosage screen is told from the exposure's by its soft keys.
    const auto dosage = meter.waitForScreen([&](const PngImage& image) {
        return programtest::softKeyRow(image) != programtest::softKeyRow(*exposure) && showsTheExposuresFigures(image);
    });
    ASSERT_TRUE(dosage);
    EXPECT_NE(programtest::softKeyRow(*dosage), programtest::softKeyRow(*exposure)) << "no dosage screen";
    EXPECT_EQ(cut(*dosage, reading), cut(*exposure, reading)) << "the sum";
    EXPECT_EQ(cut(*dosage, timeAndPulses), cut(*exposure, timeAndPulses)) << "the time and pulses";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// After a log run has ended its display stands still; Zoom shows a fifth of the scale around the
// reading it shows, and Zoom again brings back the whole scale. The run's keys and the box are
// waited for by their captions: the screen after a key can come before what the key brings.
TEST(ScreensProgram, ZoomOnAFinishedLogComesBackToTheWholeScale) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run");
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    const auto logSettings = pressAll(meter, toLogSettings, programtest::golden("main-menu.png"));
    ASSERT_TRUE(logSettings);
    // The first soft key's caption: the screen after Start can come before the run's own keys.
    const programtest::ScreenFont softKeys(13, true);
    const auto firstKeyShows = [&](const wchar_t* caption) {
        return [&softKeys, caption](const PngImage& image) {
            return softKeys.shows(image, programtest::ScreenArea{0, 220, 80, 240}, caption);
        };
    };
    meter.keys("SoftKey1\n");  // Start
    ASSERT_TRUE(meter.waitForScreen(firstKeyShows(L"Stop")));
    std::this_thread::sleep_for(2s);  // readings to log
    meter.keys("SoftKey1\n");         // Stop: the results in the "Log finished" box
    std::optional<PngImage> previous;
    const auto box = meter.waitForScreen([&](const PngImage& image) {
        const bool still = firstKeyShows(L"OK")(image) && previous && previous->pixels == image.pixels;
        previous = image;
        return still;
    });
    ASSERT_TRUE(box);
    const auto finished = press(meter, "SoftKey1", *box);  // OK
    ASSERT_TRUE(finished);
    const auto zoomed = press(meter, "SoftKey3", *finished);
    ASSERT_TRUE(zoomed);
    const auto unzoomed = press(meter, "SoftKey3", *zoomed);
    ASSERT_TRUE(unzoomed);
    EXPECT_TRUE(unzoomed->pixels == finished->pixels) << "the scale did not come back";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// A run folder whose EEPROM holds hardware type 2 and the given 16- and 32-bit words.
fs::path runFolderWithEeprom(const fs::path& runDir, const std::vector<std::pair<int, std::uint16_t>>& words,
                             const std::vector<std::pair<int, std::uint32_t>>& longWords = {}) {
    fs::create_directories(runDir);
    std::vector<char> eeprom(2048, '\xFF');
    const auto put = [&](int address, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) eeprom[static_cast<std::size_t>(address + i)] = static_cast<char>(value >> (8 * i));
    };
    put(8, 2, 2);
    for (const auto& [address, value] : words) put(address, value, 2);
    for (const auto& [address, value] : longWords) put(address, value, 4);
    std::ofstream(runDir / "eeprom.bin", std::ios::binary).write(eeprom.data(), static_cast<std::streamsize>(eeprom.size()));
    return runDir;
}

// A normalising reference of 1 W in force in the power mode (the reference at byte 76, the mode
// it was kept for at 162) makes the measurement screens show a bare ratio. The calibration screens
// measure with the head's own reading and show it as every other reading is shown: the figure with
// its prefix and unit, 1.50 W on the 30 W range the calibration holds the thermopile on.
TEST(ScreensProgram, WithAReferenceInForceTheCalibrationScreensShowTheReadingWithItsUnit) {
    const struct {
        const char* name;
        // From the calibration list, which opens on its last procedure, the response factor.
        const char* keys;
        // A word the screen is known by.
        const wchar_t* word;
    } screens[] = {
        {"the sensitivity's factor screen", "Up\nUp\nUp\nEnter\n", L"Cal. Factor:"},
        {"the response calibration's first step", "Enter\n", L"Response Factor:"},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        testsupport::TempDir dir;
        const std::uint32_t oneWattHigh = 0x3FF00000;  // 1.0 as a double, its upper word
        const fs::path runDir =
            runFolderWithEeprom(dir.path() / "run", {{162, 2}}, {{76, 0}, {80, oneWattHigh}});
        Meter meter(runDir, {"--head-values", "constant:1.5"});
        ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
        meter.keys("Up\nUp\nUp\nEnter\n");  // Calibration, three up from Measure
        ASSERT_TRUE(programtest::waitForText(meter, L"Response factor"));
        meter.keys(screen.keys);
        const auto texts = programtest::waitForTexts(meter, [&](const auto& shown) {
            return programtest::showsText(shown, screen.word) &&
                   programtest::showsText(shown, L"1.50");
        });
        ASSERT_TRUE(programtest::showsText(texts, screen.word) &&
                    programtest::showsText(texts, L"1.50"))
            << programtest::describe(texts);
        EXPECT_TRUE(programtest::showsText(texts, L"W"))
            << "the reading without its unit: " << programtest::describe(texts);
        EXPECT_EQ(meter.stop(), 0) << meter.process().output();
    }
}

// The diagnostic page's channel lists open when their soft keys ask for them, not on entry: the
// page comes with the channels in use ("Fast Channel") and no list over them; "Fast" opens the fast
// channels' list (the supply voltages among them) and Left closes it again.
TEST(ScreensProgram, TheDiagnosticListsOpenOnlyOnTheirKeys) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run");
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    meter.keys("Up\nUp\nEnter\n");  // Service, two up from Measure
    ASSERT_TRUE(programtest::waitForText(meter, L"Diagnostic values"));
    meter.keys("Enter\n");
    // Once the first samples are shown the page has been up for a second.
    const auto page = programtest::waitForTexts(meter, [](const auto& shown) {
        return programtest::showsText(shown, L"Fast Channel") &&
               programtest::showsText(shown, L"513");
    });
    ASSERT_TRUE(programtest::showsText(page, L"Fast Channel")) << programtest::describe(page);
    EXPECT_FALSE(programtest::showsText(page, L"+2.5V"))
        << "a list open on entry: " << programtest::describe(page);
    meter.keys("SoftKey3\n");  // Fast
    EXPECT_TRUE(programtest::waitForText(meter, L"+2.5V")) << "no list on its key";
    meter.keys("Left\n");
    const auto closed = programtest::waitForTexts(
        meter, [](const auto& shown) { return !programtest::showsText(shown, L"+2.5V"); });
    EXPECT_FALSE(programtest::showsText(closed, L"+2.5V")) << programtest::describe(closed);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// A log after 10 seconds, as the log settings stored it (stop mode 1 at byte 122, the duration at
// 134): the file's block gives the run 10 seconds, the time the box says it stopped after.
TEST(ScreensProgram, ATimedLogsBlockGivesTheTimeItStoppedAfter) {
    testsupport::TempDir dir;
    const fs::path runDir = runFolderWithEeprom(dir.path() / "run", {{122, 1}}, {{134, 10}});
    Meter meter(runDir);
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    const auto logSettings = pressAll(meter, toLogSettings, programtest::golden("main-menu.png"));
    ASSERT_TRUE(logSettings);
    meter.keys("SoftKey1\n");  // Start
    // The block holds "000:00:00" from the start until the run's end writes it again.
    const auto duration = [&] {
        std::ifstream file(runDir / "Removable Disk" / "Log Files" / "123456_01.txt", std::ios::binary);
        for (std::string line; std::getline(file, line);) {
            if (line.rfind(";Duration:", 0) == 0) return line.substr(10, 9);
        }
        return std::string();
    };
    for (int i = 0; i < 600 && (duration().empty() || duration() == "000:00:00"); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(duration(), "000:00:10");
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// A log file of the given data rows in the log folder of `runDir`, with the header the viewer reads.
void writeLog(const fs::path& runDir, const std::string& name, const std::vector<std::string>& rows) {
    const fs::path logs = runDir / "Removable Disk" / "Log Files";
    fs::create_directories(logs);
    std::ofstream log(logs / name, std::ios::binary);
    log << ";Settings:Measuring:Power\r\n;Total:" << rows.size() << "\r\n;--------------------\r\n"
        << "    Timestamp    \t Channel A \t\r\n";
    for (const std::string& row : rows) log << row << "\r\n";
}

// The viewer's columns, under its title row and above its note.
std::vector<std::uint32_t> viewerColumnsOf(const PngImage& image) { return cut(image, RECT{0, 24, 320, 196}); }

// The viewer's columns as it shows a log: "Open" on the files list of a meter on `runDir`.
std::optional<std::vector<std::uint32_t>> viewerColumns(const fs::path& runDir) {
    Meter meter(runDir);
    if (!meter.toMainMenu()) return std::nullopt;
    const auto files = pressAll(meter, toFiles, programtest::golden("main-menu.png"));
    if (!files) return std::nullopt;
    meter.keys("SoftKey1\n");  // Open
    const auto viewer = settled(meter, *files, viewerColumnsOf);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
    if (!viewer) return std::nullopt;
    return viewerColumnsOf(*viewer);
}

// A row with fewer fields than the columns (here a time stamp without its reading) leaves the
// later columns blank on that row: every field stays on its own row, as where the reading is an
// empty field.
TEST(ScreensProgram, TheViewerKeepsEachFieldOnItsOwnRow) {
    testsupport::TempDir dir;
    const fs::path shortRow = dir.path() / "short-row";
    const fs::path emptyField = dir.path() / "empty-field";
    writeLog(shortRow, "123456_01.txt", {"0.1\t1.000e-03\t", "0.2\t", "0.3\t3.000e-03\t"});
    writeLog(emptyField, "123456_01.txt", {"0.1\t1.000e-03\t", "0.2\t\t", "0.3\t3.000e-03\t"});
    const auto shown = viewerColumns(shortRow);
    const auto expected = viewerColumns(emptyField);
    ASSERT_TRUE(shown && expected);
    EXPECT_TRUE(*shown == *expected) << "a reading shown on another row";
}

// The list of the files screen (the summary of the selected file beside it follows later, from
// the main thread).
std::vector<std::uint32_t> fileList(const PngImage& image) { return cut(image, RECT{0, 24, 152, 216}); }

// Up and Down reach every file of the list, not only those of the first column of ten: Down from
// the last file comes back to the first, Up from the first goes to the last, and ten times Down
// reaches the eleventh, as Left (the next column) does.
TEST(ScreensProgram, UpAndDownReachEveryFileOfTheList) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    for (int i = 1; i <= 12; ++i) {
        writeLog(runDir, "123456_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt",
                 std::vector<std::string>(static_cast<std::size_t>(i), "0.1\t1.000e-03\t"));
    }
    Meter meter(runDir);
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    const auto files = pressAll(meter, toFiles, programtest::golden("main-menu.png"));
    ASSERT_TRUE(files);
    // The list as it stands after each of the keys.
    PngImage shown = *files;
    const auto press = [&](std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            meter.keys(std::string(key) + "\n");
            const auto after = settled(meter, shown, fileList);
            EXPECT_TRUE(after) << key << " changed nothing";
            if (after) shown = *after;
        }
        return fileList(shown);
    };
    const auto first = fileList(shown);
    const auto eleventh = press({"Left"});
    const auto last = press({"Down"});
    EXPECT_TRUE(press({"Down"}) == first) << "Down on the last file is not on the first";
    EXPECT_TRUE(press({"Up"}) == last) << "Up on the first file is not on the last";
    press({"Down"});
    EXPECT_TRUE(press({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"}) == eleventh)
        << "ten times Down is not on the eleventh file";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// A log of millions of rows opens at its first page and is counted in slices: a host command
// sent while the count runs is answered before the count ends.
TEST(ScreensProgram, WhileTheViewerCountsALongLogTheHostIsAnswered) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    const fs::path logs = runDir / "Removable Disk" / "Log Files";
    fs::create_directories(logs);
    {
        std::ofstream log(logs / "123456_01.txt", std::ios::binary);
        log << ";Settings:Measuring:Power\r\n;Total:5000000\r\n;--------------------\r\n"
            << "    Timestamp    \t Channel A \t\r\n";
        const std::string row = "0.1\t1.000e-03\t\r\n";
        std::string block;
        for (int i = 0; i < 10000; ++i) block += row;
        for (int i = 0; i < 500; ++i) log << block;
    }
    Meter meter(runDir);
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    const auto files = pressAll(meter, toFiles, programtest::golden("main-menu.png"));
    ASSERT_TRUE(files);
    meter.keys("SoftKey1\n");  // Open
    const auto viewer = settled(meter, *files, programtest::softKeyRow);
    ASSERT_TRUE(viewer);
    ASSERT_EQ(ask(runDir, "$VE"), "*VX1.41");
    const auto answered = meter.waitForScreen([](const PngImage&) { return true; });
    ASSERT_TRUE(answered);
    constexpr RECT total{200, 0, 320, 20};
    const auto counted = meter.waitForScreen(
        [&](const PngImage& image) { return cut(image, total) != cut(*answered, total); }, 60s);
    ASSERT_TRUE(counted);
    EXPECT_NE(cut(*counted, total), cut(*answered, total)) << "the count had ended before the reply";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

}  // namespace
