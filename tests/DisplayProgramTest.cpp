// The meter program's display as a user meets it: the screens of the shipped gui.json, keys
// from standard input, the colour scheme that survives a restart, the Power key's backlight step
// and hold. Screens are waited for by taking snapshots until they show, never by a fixed pause.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/PngFile.h"
#include "tests/HeadlessMeter.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "testsupport/XvfbDisplay.h"

namespace {

using platform::gdi::PngImage;
using Meter = programtest::HeadlessMeter;
using programtest::golden;
using programtest::settled;
using programtest::softKeyRow;
using testsupport::ChildProcess;
namespace fs = std::filesystem;

std::uint32_t pixel(const PngImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

// An environment variable set for the programs a test starts, and put back after it.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentScope() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The EEPROM word at an address of the run folder's eeprom.bin.
int eepromWord(const fs::path& runDir, int address) {
    std::ifstream file(runDir / "eeprom.bin", std::ios::binary);
    file.seekg(address);
    unsigned char bytes[2] = {0, 0};
    file.read(reinterpret_cast<char*>(bytes), 2);
    return bytes[0] | bytes[1] << 8;
}

// A run folder whose EEPROM holds hardware type 2 (the word at 8) and the interface language (the
// word at 58); the rest is blank.
fs::path runFolderInLanguage(const fs::path& runDir, int language) {
    fs::create_directories(runDir);
    std::vector<char> eeprom(2048, '\xFF');
    const auto putWord = [&](int address, int value) {
        eeprom[static_cast<std::size_t>(address)] = static_cast<char>(value & 0xFF);
        eeprom[static_cast<std::size_t>(address) + 1] = static_cast<char>(value >> 8);
    };
    putWord(8, 2);
    putWord(58, language);
    std::ofstream(runDir / "eeprom.bin", std::ios::binary).write(eeprom.data(), static_cast<std::streamsize>(eeprom.size()));
    return runDir;
}

// The calibration-due screen whole: the rule above its soft keys, drawn across the screen's width
// near its bottom (the start-up screen has none; before the first screen the display is all black,
// so the rule is a dark row below a light one), and the battery symbol in the top right corner,
// drawn once the board's first battery reading is in.
bool showsCalibrationDue(const PngImage& image) {
    bool battery = false;
    for (int y = 0; y < 24; ++y) {
        for (int x = image.width - 24; x < image.width; ++x) battery = battery || pixel(image, x, y) == 0;
    }
    if (!battery) return false;
    const auto darkPixels = [&](int y) {
        int dark = 0;
        for (int x = 0; x < image.width; ++x) dark += pixel(image, x, y) == 0;
        return dark;
    };
    for (int y = image.height * 3 / 4; y < image.height; ++y) {
        if (darkPixels(y) > image.width * 9 / 10 && darkPixels(y - 1) < image.width / 10) return true;
    }
    return false;
}

// The snapshot equals the golden picture `name` (VELTRIX_UPDATE_GOLDEN=1 writes it anew from the
// snapshot first); a differing snapshot is kept in the build folder under "golden-actual".
testing::AssertionResult matchesGolden(const PngImage& shown, const std::string& name) {
    const fs::path path = fs::path(VELTRIX_GOLDEN_DIR) / name;
    if (std::getenv("VELTRIX_UPDATE_GOLDEN") &&
        !platform::gdi::savePng(path.string(), shown.width, shown.height, shown.pixels)) {
        return testing::AssertionFailure() << "cannot write " << path;
    }
    const auto expected = platform::gdi::loadPng(path.string());
    if (!expected) return testing::AssertionFailure() << "no golden picture " << path;
    if (expected->pixels == shown.pixels) return testing::AssertionSuccess();
    const fs::path kept = fs::absolute("golden-actual") / name;
    fs::create_directories(kept.parent_path());
    platform::gdi::savePng(kept.string(), shown.width, shown.height, shown.pixels);
    return testing::AssertionFailure() << "the screen differs from " << path << "; it is in " << kept;
}

struct LanguageCase {
    int language;
    const char* golden;
};

class DisplayProgramLanguage : public testing::TestWithParam<LanguageCase> {};

// The first screen after start-up (the simulated head's calibration is overdue) in the language
// the EEPROM names: Russian (2) from the library beside the program, English (0) built in.
TEST_P(DisplayProgramLanguage, TheFirstScreenIsDrawnInTheEepromsLanguage) {
    testsupport::TempDir dir;
    Meter meter(runFolderInLanguage(dir.path() / "run", GetParam().language));
    // Written anew, the golden picture is the first snapshot of the whole calibration-due screen.
    const bool update = std::getenv("VELTRIX_UPDATE_GOLDEN") != nullptr;
    const auto expected = update ? std::nullopt : platform::gdi::loadPng(
                                                      std::string(VELTRIX_GOLDEN_DIR) + "/" + GetParam().golden);
    ASSERT_TRUE(update || expected) << GetParam().golden;
    const auto shown = meter.waitForScreen([&](const PngImage& image) {
        return update ? showsCalibrationDue(image) : image.pixels == expected->pixels;
    });
    ASSERT_TRUE(shown) << meter.process().output();
    EXPECT_TRUE(matchesGolden(*shown, GetParam().golden)) << meter.process().output();
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

INSTANTIATE_TEST_SUITE_P(Languages, DisplayProgramLanguage,
                         testing::Values(LanguageCase{2, "calibration-due-russian.png"},
                                         LanguageCase{0, "calibration-due.png"}),
                         [](const auto& info) { return info.param.language == 2 ? "Russian" : "English"; });


// Captions in the soft-key row: some pixel there differs from the row's first.
bool showsSoftKeys(const PngImage& image) {
    const auto row = softKeyRow(image);
    return std::any_of(row.begin(), row.end(), [&](std::uint32_t p) { return p != row.front(); });
}

struct FaultyHead {
    const char* name;
    const char* fault;
    // The head comes round within the meter's repeated questions; else the meter gives up on it.
    bool identified;
};

class DisplayProgramFaultyHead : public testing::TestWithParam<FaultyHead> {};

// A head that drops or spoils its first replies, or never answers, holds the start up for a few
// seconds at most: the meter goes on to the calibration-due screen of the head it identified, or
// to the instrument settings of a meter without a usable head, and the keys work there.
TEST_P(DisplayProgramFaultyHead, TheStartEndsOnAScreenWhoseKeysAct) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head-fault", GetParam().fault});
    if (GetParam().identified) {
        ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    } else {
        ASSERT_TRUE(meter.process().waitForOutput("head not identified: going on without it"))
            << meter.process().output();
        // The instrument settings, once their soft keys show (the start-up screen has none). Its
        // third soft key, "Files", opens the log files with soft keys of their own. ("Menu" would
        // only show the instrument settings again: without a measuring mode there is no main
        // menu.) A key that comes before the screen reaches the display does nothing: it is
        // pressed again.
        std::optional<PngImage> previous;
        const auto settings = meter.waitForScreen([&](const PngImage& image) {
            const bool still = previous && previous->pixels == image.pixels;
            previous = image;
            return still && showsSoftKeys(image);
        });
        ASSERT_TRUE(settings && showsSoftKeys(*settings)) << meter.process().output();
        bool changed = false;
        for (int attempt = 0; attempt < 10 && !changed; ++attempt) {
            meter.keys("SoftKey3\n");
            const auto shown = meter.waitForScreen(
                [&](const PngImage& image) { return softKeyRow(image) != softKeyRow(*settings); },
                std::chrono::seconds(5));
            changed = shown && softKeyRow(*shown) != softKeyRow(*settings);
        }
        EXPECT_TRUE(changed) << meter.process().output();
    }
    EXPECT_EQ(meter.process().output().find("head not identified") == std::string::npos,
              GetParam().identified);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

INSTANTIATE_TEST_SUITE_P(Faults, DisplayProgramFaultyHead,
                         testing::Values(FaultyHead{"EmptyReplies", "empty-replies:5", true},
                                         FaultyHead{"NoDollar", "no-dollar:3", true},
                                         FaultyHead{"Unresponsive", "unresponsive", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayProgram, ShowsTheMainMenuAndSavesItAtExit) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run");
    const PngImage mainMenu = golden("main-menu.png");
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
    const auto atExit = platform::gdi::loadPng((dir.path() / "run-screen.png").string());
    ASSERT_TRUE(atExit);
    EXPECT_TRUE(atExit->pixels == mainMenu.pixels);
}

TEST(DisplayProgram, ASoftKeyOpensTheColourMenuAndAChosenSchemeOutlivesARestart) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    {
        Meter meter(runDir);
        ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
        meter.keys("SoftKey4\n");
        EXPECT_TRUE(meter.waitForScreen(golden("colour-menu.png"))) << meter.process().output();
        meter.keys("Down\nEnter\n");
        const auto dark = meter.waitForScreen(
            [](const PngImage& shown) { return pixel(shown, 5, 5) == 0x30'18'10; });
        ASSERT_TRUE(dark && pixel(*dark, 5, 5) == 0x30'18'10) << "light on dark";
        EXPECT_EQ(meter.stop(), 0);
    }
    EXPECT_EQ(eepromWord(runDir, 118), 1) << "parameter 19, the colour scheme";
    Meter again(runDir);
    const auto shown =
        again.waitForScreen([](const PngImage& image) { return pixel(image, 5, 5) == 0x30'18'10; });
    EXPECT_TRUE(shown && pixel(*shown, 5, 5) == 0x30'18'10) << again.process().output();
    EXPECT_EQ(again.stop(), 0);
}

TEST(DisplayProgram, AShortPowerPressStepsTheBacklightAndAHoldIsReported) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    Meter meter(runDir);
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    meter.keys("Power\n");
    // The default level 120 steps to 240, written through to the EEPROM (parameter 9).
    for (int i = 0; i < 3000 && eepromWord(runDir, 52) != 240; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(eepromWord(runDir, 52), 240);
    meter.keys("Power 1500\n");
    EXPECT_TRUE(meter.process().waitForOutput("Pressed Power")) << meter.process().output();
    EXPECT_EQ(eepromWord(runDir, 52), 240) << "a hold does not step the backlight";
    meter.keys("Jump\n");
    EXPECT_TRUE(meter.process().waitForOutput("veltrix: unknown key 'Jump'"));
    EXPECT_EQ(meter.stop(), 0);
}

// The OpenGL and DRI libraries process `pid` has mapped.
std::vector<std::string> graphicsDriverLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const std::string file = line.substr(std::min(line.find('/'), line.size()));
        const bool driver = file.find("/libGL") != std::string::npos || file.find("/dri/") != std::string::npos;
        if (driver && std::find(found.begin(), found.end(), file) == found.end()) found.push_back(file);
    }
    return found;
}

// Without a display SDL would fall back on a driver that draws nowhere ("offscreen", "dummy"): a
// window that nobody sees is no window, so the meter ends with the reason. The reason is the only
// line: whatever the runtime folder that a Wayland compositor would keep its socket in, no
// library's own complaint comes before it.
TEST(DisplayProgram, AWindowAskedForWithoutADisplayEndsWithTheReason) {
    const EnvironmentScope noX("DISPLAY", std::nullopt);
    const EnvironmentScope noWayland("WAYLAND_DISPLAY", std::nullopt);
    const EnvironmentScope noWaylandSocket("WAYLAND_SOCKET", std::nullopt);
    const EnvironmentScope noDriver("SDL_VIDEODRIVER", std::nullopt);
    const EnvironmentScope noLeakReport("ASAN_OPTIONS", "detect_leaks=0");
    testsupport::TempDir dir;
    const std::string emptyFolder = (dir.path() / "runtime").string();
    std::filesystem::create_directories(emptyFolder);
    const struct {
        const char* name;
        std::optional<std::string> runtimeFolder;
    } cases[] = {
        {"no runtime folder", std::nullopt},
        {"a relative runtime folder", std::string("runtime")},
        {"a runtime folder that is not there", (dir.path() / "absent").string()},
        {"an empty runtime folder", emptyFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvironmentScope runtime("XDG_RUNTIME_DIR", c.runtimeFolder);
        ChildProcess meter(VELTRIX_BINARY, {"--display", "sdl", "--run-dir", (dir.path() / "run").string()});
        // A meter that runs on without a window never ends by itself: it is stopped then.
        const std::optional<int> status = meter.wait(std::chrono::seconds(30));
        if (!status) meter.signal(SIGKILL);
        const std::string output = meter.output();
        EXPECT_EQ(status, std::optional<int>(1)) << output;
        EXPECT_EQ(output.rfind("veltrix: cannot open the display window: ", 0), 0u) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
}

// On a desktop the window shows the screen at twice its size, as bright as the board's backlight:
// three quarters at the default level 120, full after a short Power press steps it to 240.
TEST(DisplayProgram, TheWindowShowsTheScreenAsBrightAsTheBacklight) {
    testsupport::XvfbDisplay x(800, 600);
    ASSERT_TRUE(x.running());
    const EnvironmentScope display("DISPLAY", x.name());
    // The toolkit keeps memory for the life of the process: no leak report for this one.
    const EnvironmentScope noLeakReport("ASAN_OPTIONS", "detect_leaks=0");
    testsupport::TempDir dir;
    ChildProcess meter(VELTRIX_BINARY, {"--display", "sdl", "--keys", "-", "--run-dir", (dir.path() / "run").string()},
                       ChildProcess::Setup{{}, true});
    // Most of the main menu is its background, white on the screen: 640 x 480 pixels less the texts.
    const auto windowShows = [&](unsigned colour) {
        int count = 0;
        for (int attempt = 0; attempt < 300 && count < 250'000; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (auto screen = x.capture()) count = testsupport::countColour(*screen, colour);
        }
        return count;
    };
    EXPECT_GE(windowShows(0xBFBFBF), 250'000) << meter.output();
    if (auto screen = x.capture()) {
        platform::gdi::savePng("veltrix-window-dimmed.png", screen->width, screen->height, screen->pixels);
    }
    // The picture is drawn by SDL's software renderer: no graphics driver is loaded for it.
    EXPECT_EQ(graphicsDriverLibraries(meter.pid()), std::vector<std::string>{});
    meter.writeInput("Power\n");
    EXPECT_GE(windowShows(0xFFFFFF), 250'000) << meter.output();
    if (auto screen = x.capture()) {
        platform::gdi::savePng("veltrix-window-full.png", screen->width, screen->height, screen->pixels);
    }
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
}


// The lines of a file (CR LF ends).
std::vector<std::string> fileLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The data rows of a log file: the lines after its column titles.
std::size_t dataRows(const fs::path& path) {
    const auto lines = fileLines(path);
    const auto title = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.find("Timestamp") != std::string::npos; });
    return title == lines.end() ? 0 : static_cast<std::size_t>(lines.end() - title - 1);
}

bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A log run from the keys: Log settings, Start, Stop; the file lies on the run folder's disk,
// and the log files list opens it in the viewer, which shows its first ten readings.
TEST(DisplayProgram, LogsFromTheKeysAndShowsTheLogInTheViewer) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    const fs::path log = runDir / "Removable Disk" / "Log Files" / "123456_01.txt";
    Meter meter(runDir);
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    const PngImage mainMenu = golden("main-menu.png");
    // Log settings, the seventh item; each key moves the highlight before the next is pressed.
    std::optional<PngImage> settings = mainMenu;
    for (const char* key : {"Down\n", "Down\n", "Down\n", "Down\n", "Down\n", "Down\n", "Enter\n"}) {
        meter.keys(key);
        settings = settled(meter, *settings);
        ASSERT_TRUE(settings) << key;
    }

    meter.keys("SoftKey1\n");  // Start
    // The run writes its header at once; its rows follow in blocks and at the end.
    ASSERT_TRUE(waitFor([&] { return fs::exists(log) && fileLines(log).size() > 20; })) << "no log run on the disk";
    std::this_thread::sleep_for(std::chrono::seconds(3));  // readings to log
    meter.keys("SoftKey1\n");  // Stop: the results and the box that says so
    ASSERT_TRUE(waitFor([&] { return dataRows(log) >= 10; })) << "the run wrote too few rows";
    // The run has ended once its file stops growing.
    std::uintmax_t size = 0;
    ASSERT_TRUE(waitFor([&] {
        const std::uintmax_t now = fs::file_size(log);
        const bool still = now == size;
        size = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return still;
    }));
    const auto lines = fileLines(log);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind(";", 0), 0u);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind(";Settings:Measuring:Power", 0) == 0; }));
    const std::size_t rows = dataRows(log);
    EXPECT_GE(rows, 10u);

    // OK closes the box, "Exit" leaves for the measurement screen, "Menu" opens the main menu
    // (still on Log settings); the next item lists the log files, and "Open" shows the first.
    const auto box = settled(meter, *settings, softKeyRow);
    ASSERT_TRUE(box);
    meter.keys("SoftKey1\n");
    const auto stopped = settled(meter, *box, softKeyRow);
    ASSERT_TRUE(stopped);
    meter.keys("SoftKey2\n");
    const auto measuring = settled(meter, *stopped, softKeyRow);
    ASSERT_TRUE(measuring);
    meter.keys("SoftKey1\n");
    const auto menu = settled(meter, *measuring);
    ASSERT_TRUE(menu);
    meter.keys("Down\n");
    const auto onFiles = settled(meter, *menu);
    ASSERT_TRUE(onFiles);
    meter.keys("Enter\n");
    const auto files = settled(meter, *onFiles);
    ASSERT_TRUE(files);
    meter.keys("SoftKey1\n");
    // The viewer's title row: "Readings: 1 to 10" on the left (the list's details may still come
    // in before the viewer shows, so the wait is for the title itself).
    const auto titleOf = [](const PngImage& image) {
        PngImage title{160, 20, {}};
        for (int y = 0; y < title.height; ++y) {
            for (int x = 0; x < title.width; ++x) title.pixels.push_back(pixel(image, x, y));
        }
        return title;
    };
    const auto expected = platform::gdi::loadPng(std::string(VELTRIX_GOLDEN_DIR) + "/log-viewer-title.png");
    const auto viewer = std::getenv("VELTRIX_UPDATE_GOLDEN") || !expected
                            ? settled(meter, *files)
                            : meter.waitForScreen([&](const PngImage& image) {
                                  return titleOf(image).pixels == expected->pixels;
                              });
    ASSERT_TRUE(viewer);
    const PngImage title = titleOf(*viewer);
    EXPECT_TRUE(matchesGolden(title, "log-viewer-title.png"));
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
    // Reading the file changes nothing in it.
    EXPECT_EQ(dataRows(log), rows);
}

// A setting chosen with the keys on the display settings screen is stored in the EEPROM and shown
// again after a restart: the graph type of the power mode, from the bar graph to the needle.
TEST(DisplayProgram, AGraphTypeChosenInTheDisplaySettingsOutlivesARestart) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    const bool update = std::getenv("VELTRIX_UPDATE_GOLDEN") != nullptr;
    {
        Meter meter(runDir);
        ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
        const PngImage mainMenu = golden("main-menu.png");
        meter.keys("Down\nDown\nDown\nEnter\n");  // Display settings
        ASSERT_TRUE(meter.waitForScreen([&](const PngImage& image) { return image.pixels != mainMenu.pixels; }));
        meter.keys("Enter\nDown\nEnter\n");  // Graph type: the second kind, the needle
        for (int i = 0; i < 3000 && eepromWord(runDir, 54) != 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(eepromWord(runDir, 54), 1) << "parameter 11, the power mode's graph type";
        if (update) {
            // Written anew from the screen once the menu has closed on the new choice.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const auto shown = meter.waitForScreen([](const PngImage&) { return true; });
            ASSERT_TRUE(shown);
            EXPECT_TRUE(matchesGolden(*shown, "display-settings-needle.png"));
        } else {
            EXPECT_TRUE(meter.waitForScreen(golden("display-settings-needle.png"))) << meter.process().output();
        }
        EXPECT_EQ(meter.stop(), 0);
    }
    Meter again(runDir);
    ASSERT_TRUE(again.toMainMenu()) << again.process().output();
    again.keys("Down\nDown\nDown\nEnter\n");
    EXPECT_TRUE(again.waitForScreen(golden("display-settings-needle.png"))) << again.process().output();
    EXPECT_EQ(again.stop(), 0);
}

// The host script's --stream prints the readings as they come while a measurement screen is up,
// though they come faster than its wait for a quiet moment.
TEST(DisplayProgram, TheHostScriptPrintsTheStreamAsItFlows) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run");
    const PngImage due = golden("calibration-due.png");
    ASSERT_TRUE(meter.waitForScreen(due)) << meter.process().output();
    meter.keys("SoftKey1\n");  // Continue: the bar graph, which streams
    ASSERT_TRUE(meter.waitForScreen([&](const PngImage& image) { return image.pixels != due.pixels; }));
    ChildProcess host(VELTRIX_HOST_SCRIPT, {"--stream", (dir.path() / "run" / "usb").string(), "$CS 2"});
    ASSERT_TRUE(host.waitForOutput("* STARTED\n")) << host.output();
    EXPECT_TRUE(host.waitForOutput(" T ")) << host.output();
    host.signal(SIGINT);
    EXPECT_EQ(host.wait(), 0) << host.output();
    EXPECT_EQ(meter.stop(), 0);
}

}  // namespace
