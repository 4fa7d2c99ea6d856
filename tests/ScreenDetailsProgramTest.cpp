// Details of the meter's screens as a user meets them in the program: a count's noun in the form
// the count asks for, dates written one way on every screen, a size without a sign, help that
// follows the selected row, and boxes that leave the screen's own lines whole. Keys on standard
// input, the host on the USB socket, and the screen saved on SIGUSR2.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/HeadlessMeter.h"
#include "tests/MeterScreenText.h"
#include "tests/ScreenFigures.h"
#include "tests/ScreenSteps.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::gdi::PngImage;
using programtest::ask;
using programtest::cut;
using programtest::describe;
using programtest::inkIn;
using programtest::pressAll;
using programtest::showsText;
using programtest::waitForText;
using programtest::waitForTexts;
using Meter = programtest::HeadlessMeter;

const PngImage& mainMenu() {
    static const PngImage menu = programtest::golden("main-menu.png");
    return menu;
}

// The battery screen samples the battery for ten seconds, counting them down: the last is one
// second.
TEST(ScreenDetailsProgram, TheBatteryScreenCountsDownToOneSecond) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--battery", "3710"});
    // The battery symbol of this battery is not the one of the pictures toMainMenu waits for.
    ASSERT_TRUE(waitForText(meter, L"Continue")) << meter.process().output();
    meter.keys("SoftKey1\n");  // Continue
    ASSERT_TRUE(waitForText(meter, L"Menu"));
    meter.keys("SoftKey1\n");
    ASSERT_TRUE(waitForText(meter, L"Measure"));
    meter.keys("Up\nUp\nEnter\n");  // Service, two up from Measure
    ASSERT_TRUE(waitForText(meter, L"Diagnostic values"));
    meter.keys("Down\nDown\nEnter\n");  // Battery
    const auto texts = waitForTexts(meter, [](const auto& shown) {
        for (const std::wstring& text : shown) {
            if (text.rfind(L"Please wait 1 ", 0) == 0) return true;
        }
        return false;
    });
    EXPECT_TRUE(showsText(texts, L"Please wait 1 second.")) << describe(texts);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// A log file of one reading in the log folder of `runDir`, logged at the given moment as the log
// writer writes it (day first).
void writeLogLoggedAt(const fs::path& runDir, const std::string& logged) {
    const fs::path logs = runDir / "Removable Disk" / "Log Files";
    fs::create_directories(logs);
    std::ofstream log(logs / "123456_01.txt", std::ios::binary);
    log << ";Logged:" << logged << "\r\n;Settings:Measuring:Power\r\n;Total:1\r\n;--------------------\r\n"
        << "    Timestamp    \t Channel A \t\r\n0.1\t1.000e-03\t\r\n";
}

// The files screen writes when a file was logged as the instrument settings write the clock: the
// month's name first in English.
TEST(ScreenDetailsProgram, TheFilesScreenWritesTheLoggedDateAsTheMeterWritesDates) {
    testsupport::TempDir dir;
    writeLogLoggedAt(dir.path() / "run", "18/12/2026 at 05:03:04");
    Meter meter(dir.path() / "run");
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    meter.keys("Down\nDown\nDown\nDown\nDown\nDown\nDown\nEnter\n");  // Files
    ASSERT_TRUE(waitForText(meter, L"123456_01.txt"));
    const auto summary = waitForTexts(meter, [](const auto& shown) {
        for (const std::wstring& text : shown) {
            if (text.find(L"2026") != std::wstring::npos) return true;
        }
        return false;
    });
    EXPECT_TRUE(showsText(summary, L"Dec/18/2026 05:03:04")) << describe(summary);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// A spot has a size, never a negative one: the position screen writes it without a sign.
TEST(ScreenDetailsProgram, ThePositionScreenWritesTheSpotSizeWithoutASign) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head", "beam-position"});
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    ASSERT_EQ(ask(dir.path() / "run", "$MM 5").substr(0, 1), "*");  // Track
    const auto texts = waitForTexts(meter, [](const auto& shown) {
        return showsText(shown, L"2.50mm") || showsText(shown, L"+2.50mm");
    });
    EXPECT_TRUE(showsText(texts, L"2.50mm")) << describe(texts);
    EXPECT_FALSE(showsText(texts, L"+2.50mm")) << describe(texts);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// The display settings' help is the graph type's: it shows while the graph type's row is
// selected, and the rows without help of their own leave it blank.
TEST(ScreenDetailsProgram, TheDisplaySettingsHelpFollowsTheSelectedRow) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run");
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    const auto graphType = pressAll(meter, {"Down", "Down", "Down", "Enter"}, mainMenu());
    ASSERT_TRUE(graphType);
    constexpr RECT helpArea{6, 160, 314, 218};
    EXPECT_GT(inkIn(*graphType, helpArea), 0) << "no help on the graph type's row";
    const auto readingLevels = pressAll(meter, {"Down", "Down"}, *graphType);
    ASSERT_TRUE(readingLevels);
    EXPECT_EQ(inkIn(*readingLevels, helpArea), 0) << "the graph type's help on the reading levels' row";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// The lowest row of `image` above `below` that is black across most of the screen (a frame's
// edge), or -1.
int lowestFrameRow(const PngImage& image, int below) {
    for (int y = below - 1; y >= 0; --y) {
        int black = 0;
        for (int x = 0; x < image.width; ++x) black += image.pixels[static_cast<std::size_t>(y * image.width + x)] == 0;
        if (black > image.width * 3 / 4) return y;
    }
    return -1;
}

// Starts a log of a constant 1.5 W from the log settings; false, with the reason in the test's
// output, where the meter does not get there.
::testing::AssertionResult startALog(Meter& meter) {
    if (!meter.toMainMenu()) return ::testing::AssertionFailure() << meter.process().output();
    meter.keys("Down\nDown\nDown\nDown\nDown\nDown\nEnter\n");  // Log settings
    if (!waitForText(meter, L"Start")) return ::testing::AssertionFailure() << "no log settings";
    meter.keys("SoftKey1\n");  // Start
    if (!waitForText(meter, L"Stop")) return ::testing::AssertionFailure() << "no log started";
    return ::testing::AssertionSuccess();
}

// The "Log finished" box stands over the log display and ends above its status line ("Log",
// the time, the readings, the stop condition), which stays whole under it.
TEST(ScreenDetailsProgram, TheLogFinishedBoxEndsAboveTheStatusLine) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head-values", "constant:1.5"});
    ASSERT_TRUE(startALog(meter));
    meter.keys("SoftKey1\n");  // Stop
    ASSERT_TRUE(waitForText(meter, L"Log finished"));
    const auto box = meter.waitForScreen([](const PngImage&) { return true; });
    ASSERT_TRUE(box);
    // The status line's letters reach from row 207 to the soft keys' rule.
    constexpr int statusLineTop = 205;
    const int softKeyRule = lowestFrameRow(*box, box->height);
    const int frameBottom = lowestFrameRow(*box, softKeyRule);
    EXPECT_LT(frameBottom, statusLineTop) << "the box's frame runs through the status line";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// A host that changes the measuring mode ends a log, and the "Log finished" box goes over the
// screen the meter lands on, the instrument settings. Its figures belong to the box alone: once it
// is closed, the settings' "Average:" row reads the averaging setting, not the log's average.
TEST(ScreenDetailsProgram, TheLogFinishedBoxLeavesTheSettingsAverageRowItsOwn) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head-values", "constant:1.5"});
    ASSERT_TRUE(startALog(meter));
    ASSERT_EQ(ask(dir.path() / "run", "$MM 1").substr(0, 1), "*");
    ASSERT_TRUE(waitForText(meter, L"Log finished")) << meter.process().output();
    meter.keys("Enter\n");  // OK
    const auto settings = waitForTexts(meter, [](const auto& shown) {
        return !showsText(shown, L"Log finished") && showsText(shown, L"Average:");
    });
    ASSERT_FALSE(showsText(settings, L"Log finished")) << describe(settings);
    EXPECT_EQ(programtest::after(settings, L"Average:"), L"NONE") << describe(settings);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// The function settings' editors open below the large reading, which stays whole while the
// user edits (here the reference, the third row).
TEST(ScreenDetailsProgram, TheReferenceEditorLeavesTheReadingWhole) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head-values", "constant:1.5"});
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    meter.keys("Down\nDown\nDown\nDown\nDown\nEnter\n");  // Function settings
    const programtest::ScreenArea readingArea{120, 24, 320, 76};
    const auto readingShown = [&](const PngImage& image) {
        return programtest::readLargeNumber(image, readingArea) == "1.500";
    };
    const auto settings = meter.waitForScreen(readingShown);
    ASSERT_TRUE(settings && readingShown(*settings)) << "no reading on the function settings";
    const auto editor = pressAll(meter, {"Down", "Down", "Enter"}, *settings);
    ASSERT_TRUE(editor);
    constexpr RECT reading{120, 24, 320, 76};
    EXPECT_TRUE(cut(*editor, reading) == cut(*settings, reading)) << "the editor's box over the reading";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// Rows of `image` between the rule under the title (row 29) and the soft keys' rule (row 219)
// that are black from the left edge of the settings table to `right`: the highlight of a row whose
// name is blank.
int emptyBars(const PngImage& image, int right) {
    int bars = 0;
    for (int y = 32; y < 219; ++y) {
        bool black = true;
        for (int x = 4; x < right && black; ++x) black = image.pixels[static_cast<std::size_t>(y * image.width + x)] == 0;
        bars += black;
    }
    return bars;
}

// "Modify wavelength" is a row of its own under the wavelength, with no name: selected, its text
// is what is highlighted, and its editor opens over it, with no empty bar beside the editor.
TEST(ScreenDetailsProgram, TheModifyWavelengthRowHighlightsItsOwnText) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head", "photodiode"});
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    meter.keys("Down\nDown\nEnter\n");  // Instrument settings
    ASSERT_TRUE(waitForText(meter, L"Modify wavelength"));
    // From the language down past the clock, the mode, range and wavelength.
    const auto editor = pressAll(meter, {"Down", "Down", "Down", "Down", "Down", "Down", "Enter"},
                                 *meter.waitForScreen([](const PngImage&) { return true; }));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(showsText(programtest::textsOf(*editor), L"Spectral range is 400 to 1100"))
        << describe(programtest::textsOf(*editor));
    EXPECT_EQ(emptyBars(*editor, 90), 0) << "an empty bar beside the editor";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

}  // namespace
