// The tool program as another program drives it: words on its standard input, answers and
// status lines on its standard output. Each test runs in a folder of its own, with its own
// program folder (the sample profiles), settings file and current directory.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "sim/usb/ChipImage.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/FullFileSystem.h"
#include "testsupport/TempDir.h"
#include "testsupport/Terminal.h"
#include "testsupport/XHands.h"
#include "testsupport/XvfbDisplay.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

class OstrelProgram : public testing::Test {
protected:
    OstrelProgram() {
        fs::create_directory(m_dir.path() / "program");
        fs::copy(fs::path(OSTREL_BINARY).parent_path() / "Profiles", m_dir.path() / "program" / "Profiles",
                 fs::copy_options::recursive);
        fs::create_directory(m_dir.path() / "run");
    }

    std::unique_ptr<ChildProcess> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--settings", settings().string(),
                                           "--program-dir", (m_dir.path() / "program").string()};
        if (extra.empty()) extra = {"--display", "headless"};
        arguments.insert(arguments.begin(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(OSTREL_BINARY, arguments,
                                              ChildProcess::Setup{m_dir.path() / "run", true});
    }

    fs::path settings() const { return m_dir.path() / "ostrel.ini"; }
    // The tool with just these arguments, in the test's own run folder and with its own settings
    // (unless the arguments name others): never in a folder or with settings another test uses.
    std::unique_ptr<ChildProcess> startWith(std::vector<std::string> arguments) const {
        if (std::find(arguments.begin(), arguments.end(), "--settings") == arguments.end()) {
            arguments.insert(arguments.begin(), {"--settings", settings().string()});
        }
        return std::make_unique<ChildProcess>(OSTREL_BINARY, arguments, ChildProcess::Setup{m_dir.path() / "run", false});
    }

    // The profile `name` with one update operation, its folder "Op" holding `ucl` and the files
    // named (copied from the sample profile's update), which runs the list `list`.
    void writeUpdateProfile(const std::string& name, const std::string& list, const std::string& ucl,
                            const std::vector<std::string>& sampleFiles = {}) {
        const fs::path folder = m_dir.path() / "program" / "Profiles" / name;
        fs::create_directories(folder / "Op");
        std::ofstream(folder / "player.ini") << "[PROFILE]\r\nVERSION=2\r\nPLAYER=" << name
                                             << "\r\n[OPERATIONS]\r\nUTP_UPDATE=Op,30,1\r\n[Op]\r\n"
                                                "UCL_INSTALL_SECTION="
                                             << list << "\r\n";
        std::ofstream(folder / "Op" / "ucl.xml") << ucl;
        const fs::path sample = m_dir.path() / "program" / "Profiles" / "SimUpdate" / "OsUpdate";
        for (const auto& file : sampleFiles) fs::copy_file(sample / file, folder / "Op" / file);
    }

    // The profile "Hold", chosen in the settings (with `options` after): its list waits for good
    // for a finished device that never comes, so a run goes on until it is stopped.
    void writeHoldProfile(const std::string& options = "") {
        writeUpdateProfile("Hold", "Hold",
                           "<UCL><CFG><STATE name=\"BootStrap\" dev=\"ROM\"/><STATE name=\"Finished\" "
                           "dev=\"DONE\"/>"
                           "<DEV name=\"ROM\" vid=\"1234\" pid=\"0108\"/><DEV name=\"DONE\" vid=\"1235\" "
                           "pid=\"0001\"/></CFG>"
                           "<LIST name=\"Hold\" desc=\"Holding\">"
                           "<CMD type=\"find\" body=\"Finished\" timeout=\"1000\">Waiting for "
                           "good</CMD></LIST></UCL>");
        std::ofstream(settings()) << "[Player Profile]\nPlayer Description=Hold\n" << options;
    }

    // A tool whose one chip runs the profile "Hold", until the run is stopped.
    std::unique_ptr<ChildProcess> startHoldingRun(const std::string& options = "") {
        writeHoldProfile(options);
        const fs::path world = m_dir.path() / "world.ini";
        std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
        auto tool = start({"--display", "headless", "--world", world.string()});
        tool->writeInput("Scan\nStart\n");
        EXPECT_TRUE(tool->waitForOutput("#Waiting for good\r\n", std::chrono::seconds(30))) << tool->output();
        return tool;
    }

    static std::string fileText(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string logText() const { return fileText(m_dir.path() / "run" / "ostrel.log"); }
    // Waits (a bounded while) until the event log holds the text.
    bool waitForLog(const std::string& part, std::chrono::seconds within = std::chrono::seconds(30)) const {
        const auto limit = std::chrono::steady_clock::now() + within;
        while (logText().find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string settingsText() const { return fileText(settings()); }
    // Waits (a bounded while) until the output holds the text `count` times.
    static bool waitForCount(ChildProcess& tool, const std::string& text, std::size_t count) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (occurrences(tool.output(), text) < count) {
            if (std::chrono::steady_clock::now() > limit) return false;
            tool.waitForOutput("\x01", std::chrono::milliseconds(100));
        }
        return true;
    }
    // On a world of two ROM chips, the tool must refuse its profile with the line `says` at load
    // and at Start (and in the log), and touch no chip: no list begins, and Scan after Start finds
    // each chip still in its ROM.
    void expectRefusedTouchingNoChip(const std::string& says) {
        const fs::path world = m_dir.path() / "world.ini";
        std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=2\n"
                                "[port1.1]\nmodel=rom-bulk\n[port1.2]\nmodel=rom-bulk\n";
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = start({"--display", "headless", "--world", world.string()});
        const std::string line = "#" + says + "\r\n";
        ASSERT_TRUE(tool->waitForOutput("#No profile operations selected\r\n" + line)) << tool->output();
        tool->writeInput("Scan\nStart\n?Completed\n");
        ASSERT_TRUE(tool->waitForOutput("FU-Start\n")) << tool->output();
        ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
        tool->writeInput("Scan\n");
        const std::string rom = "#ROM Boot Loader\r\n";
        ASSERT_TRUE(waitForCount(*tool, rom, 4)) << tool->output();
        const std::string out = tool->output();
        EXPECT_EQ(occurrences(out, rom), 4u) << out;
        EXPECT_EQ(occurrences(out, line), 2u) << out;
        for (const char* step : {"#Loading updater", "#Starting updater", "Progress"}) {
            EXPECT_EQ(out.find(step), std::string::npos) << step << "\n" << out;
        }
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
        EXPECT_EQ(occurrences(logText(), says + "\r\n"), 2u) << logText();
    }

    testsupport::TempDir m_dir;
};


TEST_F(OstrelProgram, AnswersEveryStandardInputWord) {
    auto tool = start();
    tool->writeInput("?Completed hello\nShow Hide\nScan\n");
    EXPECT_TRUE(tool->waitForOutput("No\nhello\nFU-Show\nFU-Hide\nFU-Scan\n")) << tool->output();
    tool->writeInput("Exit\n");
    EXPECT_TRUE(tool->waitForOutput("FU-Stop - cinMonitoring Thread closed")) << tool->output();
    // The reader has ended; the tool runs on and takes no more words.
    tool->writeInput("Start\n");
    EXPECT_FALSE(tool->waitForOutput("FU-Start", std::chrono::milliseconds(700))) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// A line of 80 kB made of short words holds nothing up: it is dropped whole, and the word after
// it is answered at once.
TEST_F(OstrelProgram, ALongLineOfWordsIsDroppedAndTheNextWordAnswered) {
    auto tool = start();
    std::string line;
    for (int n = 0; n < 40000; ++n) line += "x ";
    tool->writeInput(line + "\n?Completed\n");
    EXPECT_TRUE(tool->waitForOutput("Input line longer than 65536 bytes dropped\nNo\n")) << tool->output().size();
    EXPECT_EQ(tool->output().find("x\n"), std::string::npos);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0);
}

TEST_F(OstrelProgram, TheEndOfInputEndsTheReaderQuietly) {
    auto tool = start();
    tool->writeInput("?Completed");
    tool->closeInput();
    EXPECT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    // Still running: the reader's end is not the tool's (the window's placement is kept only
    // when the tool closes).
    EXPECT_FALSE(tool->waitForOutput("never printed", std::chrono::milliseconds(500)));
    EXPECT_EQ(settingsText().find("Rect="), std::string::npos) << settingsText();
    tool->signal(SIGINT);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_EQ(tool->output().find("FU-Stop"), std::string::npos);
    EXPECT_NE(settingsText().find("Rect="), std::string::npos) << settingsText();
}

TEST_F(OstrelProgram, FreshSettingsStartWithFourPanelsAndTheFirstProfile) {
    auto tool = start();
    tool->writeInput("Show\n");
    ASSERT_TRUE(tool->waitForOutput("FU-Show\n")) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    // The placement is kept at the end; the log was opened in the current directory.
    EXPECT_NE(settingsText().find("Rect="), std::string::npos) << settingsText();
    EXPECT_TRUE(fs::exists(m_dir.path() / "run" / "ostrel.log"));
}

// The panels' bindings saved with the default world's four ports, then a world whose hub has
// one: the tool starts, says which bindings it dropped, and the next start has nothing to say.
TEST_F(OstrelProgram, BindingsToPortsTheWorldHasNotAreDroppedAtStart) {
    auto fourPorts = start();
    fourPorts->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(fourPorts->waitForOutput("FU-Scan\n")) << fourPorts->output();
    ASSERT_TRUE(fourPorts->waitForOutput("No\n")) << fourPorts->output();
    fourPorts->signal(SIGTERM);
    ASSERT_EQ(fourPorts->wait(), 0) << fourPorts->output();
    ASSERT_NE(settingsText().find("Hub Index=4"), std::string::npos) << settingsText();

    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first start" : "the next start");
        auto onePort = start({"--display", "headless", "--world", world.string()});
        onePort->writeInput("?Completed\n");
        ASSERT_TRUE(onePort->waitForOutput("No\n")) << onePort->output();
        onePort->signal(SIGTERM);
        EXPECT_EQ(onePort->wait(), 0) << onePort->output();
        const std::string out = onePort->output();
        for (const char* panel : {"B", "C", "D"}) {
            const std::string line = std::string("#Panel ") + panel + ": the saved binding to Hub 1, Port " +
                                     std::to_string(panel[0] - 'A' + 1) + " is dropped: the hub has 1 port.\r\n";
            EXPECT_EQ(out.find(line) != std::string::npos, first) << out;
            EXPECT_NE(logText().find(line.substr(1)), std::string::npos) << logText();
        }
        EXPECT_EQ(out.find("#Panel A: the saved binding"), std::string::npos) << out;
    }
}

// The value of `key` in the settings section `section` of an INI text, or "<none>".
std::string iniValue(const std::string& text, const std::string& section, const std::string& key) {
    const auto start = text.find("[" + section + "]");
    if (start == std::string::npos) return "<none>";
    const auto end = text.find("\n[", start);
    const auto at = text.find("\n" + key + "=", start);
    if (at == std::string::npos || at > end) return "<none>";
    const auto value = at + key.size() + 2;
    return text.substr(value, text.find_first_of("\r\n", value) - value);
}

// Two panels bound to one port by a hand-edited settings file would drive one chip: the start
// keeps the first binding, drops each later one with a line that names the panel that has the
// port, and leaves that panel unassigned (its section cleared); the next start says nothing.
TEST_F(OstrelProgram, ASecondBindingOfAPortAlreadyBoundIsDroppedAtStart) {
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=2\n[port1.1]\nmodel=rom-bulk\n"
                            "[port1.2]\nmodel=rom-bulk\n";
    std::string hub;
    {
        auto scan = start({"--display", "headless", "--world", world.string()});
        scan->writeInput("Scan\n?Completed\n");
        ASSERT_TRUE(scan->waitForOutput("No\n")) << scan->output();
        scan->signal(SIGTERM);
        ASSERT_EQ(scan->wait(), 0) << scan->output();
        hub = iniValue(settingsText(), "Panel A", "Hub Name");
        ASSERT_FALSE(hub.empty()) << settingsText();
        ASSERT_NE(hub, "<none>") << settingsText();
    }
    std::string upper = hub;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        const char* name;
        // Panel letter, hub name, port number.
        std::vector<std::tuple<char, std::string, int>> bindings;
        std::vector<std::string> dropped;
        std::vector<char> unassigned;
    } cases[] = {
        {"B after A", {{'A', hub, 1}, {'B', hub, 1}},
         {"Panel B: the saved binding to Hub 1, Port 1 is dropped: Panel A is bound to that port."}, {'B'}},
        {"D after B, its hub written in capitals", {{'A', hub, 1}, {'B', hub, 2}, {'D', upper, 2}},
         {"Panel D: the saved binding to Hub 1, Port 2 is dropped: Panel B is bound to that port."}, {'D'}},
        {"three on one port", {{'A', hub, 2}, {'B', hub, 2}, {'C', hub, 2}},
         {"Panel B: the saved binding to Hub 1, Port 2 is dropped: Panel A is bound to that port.",
          "Panel C: the saved binding to Hub 1, Port 2 is dropped: Panel A is bound to that port."},
         {'B', 'C'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream ini(settings(), std::ios::binary);
            ini << "[Player Profile]\r\nPlayer Description=SimUpdate\r\n";
            for (const auto& [panel, hubName, port] : c.bindings)
                ini << "[Panel " << panel << "]\r\nHub Name=" << hubName << "\r\nHub Index=" << port << "\r\n";
        }
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "the first start" : "the next start");
            auto tool = start({"--display", "headless", "--world", world.string()});
            tool->writeInput("?Completed\n");
            ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
            tool->signal(SIGTERM);
            EXPECT_EQ(tool->wait(), 0) << tool->output();
            const std::string out = tool->output();
            for (const auto& line : c.dropped) {
                EXPECT_EQ(occurrences(out, "#" + line + "\r\n"), first ? 1u : 0u) << out;
                EXPECT_EQ(occurrences(logText(), line + "\r\n"), 1u) << logText();
            }
            EXPECT_EQ(occurrences(out, "is bound to that port."), first ? c.dropped.size() : 0u) << out;
            const std::string text = settingsText();
            for (const auto& [panel, hubName, port] : c.bindings) {
                const std::string section = std::string("Panel ") + panel;
                const bool dropped = std::find(c.unassigned.begin(), c.unassigned.end(), panel) != c.unassigned.end();
                EXPECT_EQ(iniValue(text, section, "Hub Index"), dropped ? "-1" : std::to_string(port))
                    << section << "\n" << text;
                EXPECT_EQ(iniValue(text, section, "Hub Name"), dropped ? "" : hubName) << section << "\n" << text;
            }
        }
    }
}

// An empty status only clears a panel's line: standard output gets no bare "#" for it, neither at
// Start (the monitor's line cleared) nor for a port whose chip has gone.
TEST_F(OstrelProgram, AnEmptyStatusIsNoLineOnStandardOutput) {
    const auto bareHashes = [](const std::string& out) {
        std::size_t count = out.rfind("#\r\n", 0) == 0 ? 1 : 0;
        return count + occurrences(out, "\n#\r\n");
    };
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
    const struct {
        const char* name;
        bool unplugged;
        const char* runs;  // the line that says the run is under way
    } cases[] = {
        {"a chip on the port", false, "#Operations Complete\r\n"},
        {"the chip gone before Start", true, "#Please connect device.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tool = start({"--display", "headless", "--world", world.string()});
        tool->writeInput("Scan\n");
        ASSERT_TRUE(tool->waitForOutput("#ROM Boot Loader\r\n")) << tool->output();
        if (c.unplugged) {
            std::ofstream(m_dir.path() / "run" / "usb-world") << "unplug 1.1\n";
            ASSERT_TRUE(tool->waitForOutput("#No device connected.\r\n")) << tool->output();
        }
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput(c.runs, std::chrono::seconds(60))) << tool->output();
        tool->writeInput("Start\n?Completed\n");
        ASSERT_TRUE(waitForCount(*tool, "FU-Start\n", 2)) << tool->output();
        ASSERT_TRUE(tool->waitForOutput(c.unplugged ? "No\n" : "Yes\n")) << tool->output();
        tool->signal(SIGTERM);
        tool->wait();
        EXPECT_EQ(bareHashes(tool->output()), 0u) << tool->output();
    }
}

// Scan and Start write settings key by key. A kill at any moment around them leaves the user's
// options and the panels' bindings in the file, old or new, never a file cut short; the file
// keeps its mode, and the next start leaves no temporary file beside it.
TEST_F(OstrelProgram, AKillAroundScanOrStartLeavesTheSettingsWhole) {
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=2\n[port1.1]\nmodel=rom-bulk\n"
                            "[port1.2]\nmodel=rom-bulk\n";
    const std::string options = "[Options]\r\nEnable COM port status msgs=1\r\nMaxUSBPorts=8\r\n";
    std::ofstream(settings(), std::ios::binary) << options;
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(settings(), mode, fs::perm_options::replace);
    {
        auto bind = start({"--display", "headless", "--world", world.string()});
        bind->writeInput("Scan\n?Completed\n");
        ASSERT_TRUE(bind->waitForOutput("FU-Scan\n")) << bind->output();
        ASSERT_TRUE(bind->waitForOutput("No\n")) << bind->output();
        bind->signal(SIGTERM);
        ASSERT_EQ(bind->wait(), 0) << bind->output();
    }
    std::mt19937 random(20261216);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto tool = start({"--display", "headless", "--world", world.string()});
        const char* word = round % 2 == 0 ? "Scan" : "Start";
        tool->writeInput(std::string(word) + "\n");
        ASSERT_TRUE(tool->waitForOutput(std::string("FU-") + word + "\n")) << tool->output();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        tool->signal(SIGKILL);
        EXPECT_EQ(tool->wait(), 128 + SIGKILL);
        const std::string text = settingsText();
        ASSERT_NE(text.find("Enable COM port status msgs=1"), std::string::npos) << text;
        ASSERT_NE(text.find("MaxUSBPorts=8"), std::string::npos) << text;
        ASSERT_NE(text.find("Hub Index=1"), std::string::npos) << text;
    }
    auto next = start({"--display", "headless", "--world", world.string()});
    next->writeInput("?Completed\n");
    ASSERT_TRUE(next->waitForOutput("No\n")) << next->output();
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(m_dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ostrel.ini", 0) == 0 && name != "ostrel.ini" && name != "ostrel.ini.lock") beside.push_back(name);
    }
    EXPECT_TRUE(beside.empty()) << beside.size() << " files beside the settings, the first " << beside.front();
    EXPECT_EQ(fs::status(settings()).permissions(), mode);
    next->signal(SIGTERM);
    EXPECT_EQ(next->wait(), 0) << next->output();
}

// A folder given as the settings file is refused: nothing could be kept there.
TEST_F(OstrelProgram, RefusesAFolderAsItsSettingsFile) {
    const auto folder = startWith({"--display", "headless", "--settings", m_dir.path().string()});
    // A tool that took it would run on, binding nothing.
    EXPECT_EQ(folder->wait(std::chrono::seconds(30)), std::optional<int>(2));
    EXPECT_EQ(folder->output(), "ostrel: cannot use the settings file " + m_dir.path().string() + ": Is a directory\n");
}

// A settings file of random bytes is kept aside under a name that says so, the tool says which
// file it could not read and what it did, and starts with fresh settings.
TEST_F(OstrelProgram, ASettingsFileOfRandomBytesIsKeptAsideAndNamed) {
    std::string bytes;
    std::mt19937 random(48);
    for (int n = 0; n < 4096; ++n) bytes += static_cast<char>(random() & 0xFF);
    std::ofstream(settings(), std::ios::binary) << bytes;
    auto tool = start();
    tool->writeInput("?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    const fs::path aside = settings().string() + ".damaged";
    EXPECT_NE(tool->output().find("ostrel: the settings file " + settings().string() +
                                  " is not a settings file (it holds bytes no text holds): it was kept as " +
                                  aside.string() + " and the tool starts with fresh settings\n"),
              std::string::npos)
        << tool->output();
    EXPECT_EQ(fileText(aside), bytes);
    // The fresh settings are the tool's own again.
    EXPECT_NE(settingsText().find("[Window size]"), std::string::npos) << settingsText();
}

TEST_F(OstrelProgram, ASecondCopyWithTheSameSettingsGivesWay) {
    auto first = start();
    first->writeInput("?Completed\n");
    ASSERT_TRUE(first->waitForOutput("No\n")) << first->output();
    auto second = start();
    EXPECT_EQ(second->wait(), 0) << second->output();
    // It says why it ends, naming the settings file.
    EXPECT_EQ(second->output(), "ostrel: another copy of the tool uses the settings file " + settings().string() +
                                    ": it was asked to come to the front\n");
    // The first copy runs on.
    first->writeInput("?Completed\n");
    EXPECT_TRUE(first->waitForOutput("No\nNo\n")) << first->output();
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0) << first->output();
}

// Every second copy gives way alike, however its request meets the first copy: none dies
// of its request unanswered.
TEST_F(OstrelProgram, EverySecondCopyWithTheSameSettingsGivesWay) {
    auto first = start();
    first->writeInput("?Completed\n");
    ASSERT_TRUE(first->waitForOutput("No\n")) << first->output();
    const std::string reason = "ostrel: another copy of the tool uses the settings file " + settings().string() +
                               ": it was asked to come to the front\n";
    // Fifty copies, ten at a time: the requests meet the first copy as they come, together too.
    for (int wave = 0; wave < 5; ++wave) {
        std::vector<std::unique_ptr<ChildProcess>> copies;
        for (int copy = 0; copy < 10; ++copy) {
            copies.push_back(start());
            copies.back()->closeInput();
        }
        for (std::size_t copy = 0; copy < copies.size(); ++copy) {
            SCOPED_TRACE("wave " + std::to_string(wave) + ", copy " + std::to_string(copy));
            EXPECT_EQ(copies[copy]->wait(), 0) << copies[copy]->output();
            EXPECT_EQ(copies[copy]->output(), reason);
        }
    }
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0) << first->output();
}

// While the first copy ends (here: it waits for a reader of its result port that does not read),
// a second copy with its settings still gives way, not the run folder's refusal.
TEST_F(OstrelProgram, ASecondCopyGivesWayWhileTheFirstIsEnding) {
    std::ofstream(settings()) << "[Options]\nEnable COM port status msgs=1\n";
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
    auto first = start({"--display", "headless", "--world", world.string()});
    first->writeInput("Scan\nStart\n");
    ASSERT_TRUE(first->waitForOutput("#Loading updater\r\n")) << first->output();
    const fs::path port = m_dir.path() / "run" / "COM1";
    const int reader = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    first->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("**Failed Operations:")) << first->output();
    first->signal(SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::exists(port) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(fs::exists(port));
    // The first copy now waits (3 s at most) for the verdict to be read.
    auto second = start();
    second->closeInput();
    EXPECT_EQ(second->wait(), 0) << second->output();
    EXPECT_EQ(second->output(), "ostrel: another copy of the tool uses the settings file " + settings().string() +
                                    ": it was asked to come to the front\n");
    ::close(reader);
    EXPECT_EQ(first->wait(), 0) << first->output();
}

TEST_F(OstrelProgram, CopiesWithSettingsOfTheirOwnRunSideBySide) {
    auto first = start();
    testsupport::TempDir other;
    auto second = std::make_unique<ChildProcess>(
        OSTREL_BINARY,
        std::vector<std::string>{"--display", "headless", "--settings", (other.path() / "o.ini").string(),
                                 "--program-dir", (m_dir.path() / "program").string()},
        ChildProcess::Setup{other.path(), true});
    second->writeInput("?Completed\n");
    EXPECT_TRUE(second->waitForOutput("No\n")) << second->output();
    first->writeInput("?Completed\n");
    EXPECT_TRUE(first->waitForOutput("No\n")) << first->output();
    second->signal(SIGTERM);
    first->signal(SIGTERM);
    EXPECT_EQ(second->wait(), 0);
    EXPECT_EQ(first->wait(), 0);
}

// With a display, "Show" opens the window; "Hide" closes it again.
TEST_F(OstrelProgram, ShowOpensTheWindowOnTheDisplay) {
    testsupport::XvfbDisplay x(1040, 640);
    ASSERT_TRUE(x.running());
    setenv("DISPLAY", x.name().c_str(), 1);
    // The toolkit keeps memory for the life of the process: no leak report for this one.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    auto tool = start({"--display", "window"});
    // The default world's chips bound, Start shows its green face.
    tool->writeInput("Scan\nShow\n");
    ASSERT_TRUE(tool->waitForOutput("FU-Show\n")) << tool->output();
    int green = 0;
    for (int attempt = 0; attempt < 50 && green < 2000; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (auto screen = x.capture()) green = testsupport::countColour(*screen, 0x00C800);
    }
    if (auto screen = x.capture()) {
        platform::gdi::savePng("ostrel-shown.png", screen->width, screen->height, screen->pixels);
    }
    EXPECT_GT(green, 2000);  // the Start button's face
    tool->writeInput("Hide\n");
    ASSERT_TRUE(tool->waitForOutput("FU-Hide\n")) << tool->output();
    for (int attempt = 0; attempt < 50 && green > 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (auto screen = x.capture()) green = testsupport::countColour(*screen, 0x00C800);
    }
    EXPECT_EQ(green, 0);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    unsetenv("DISPLAY");
}

TEST_F(OstrelProgram, RefusesUnknownOptions) {
    const auto tool = startWith({"--display", "sideways"});
    EXPECT_EQ(tool->wait(), 2);
    EXPECT_NE(tool->output().find("--display takes auto, window or headless"), std::string::npos);
    const auto help = startWith({"--help"});
    EXPECT_EQ(help->wait(), 0);
    EXPECT_NE(help->output().find("usage: ostrel"), std::string::npos);
    EXPECT_NE(help->output().find("A world file (INI) describes the simulated USB world"), std::string::npos);
}

TEST_F(OstrelProgram, RefusesAWorldFileItCannotTake) {
    const auto missing = startWith({"--world", (m_dir.path() / "none.ini").string()});
    EXPECT_EQ(missing->wait(), 2);
    EXPECT_NE(missing->output().find("cannot read the world file"), std::string::npos);
    // A folder is no world file, not a world without hubs.
    const auto folder = startWith({"--world", m_dir.path().string()});
    EXPECT_EQ(folder->wait(), 2);
    EXPECT_NE(folder->output().find("ostrel: cannot read the world file " + m_dir.path().string() + ": Is a directory\n"),
              std::string::npos)
        << folder->output();
    // Nor is a header without its ]: the device would move to no port without a word.
    const fs::path unclosed = m_dir.path() / "unclosed.ini";
    std::ofstream(unclosed) << "[hub1]\nports=2\n[port1.1\nmodel=finished\n";
    const auto typo = startWith({"--world", unclosed.string()});
    EXPECT_EQ(typo->wait(), 2);
    EXPECT_NE(typo->output().find("ostrel: " + unclosed.string() + ": '[port1.1' has no closing ]\n"), std::string::npos)
        << typo->output();

    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[hub1]\nports=2\n[port1.3]\nmodel=finished\n";
    const auto badPort = startWith({"--world", world.string()});
    EXPECT_EQ(badPort->wait(), 2);
    EXPECT_NE(badPort->output().find("[port1.3] names no port of a hub above it"), std::string::npos);

    std::ofstream(world) << "[hub1]\nports=2\n[port1.2]\nmodel=finished\n";
    const auto badFault = startWith({"--world", world.string(), "--sim-fault", "2:lock-refusals=1"});
    EXPECT_EQ(badFault->wait(), 2);
    EXPECT_NE(badFault->output().find("the world has 1 ports with devices"), std::string::npos);
}

// A whole run as another program drives it: Scan binds the ports that hold chips in their ROM,
// Start takes each chip through the sample profile's update, the panels echo their steps and
// progress and report on their result ports, "?Completed" answers "Yes", a second Start ends the
// run, and the event log holds the run.
TEST_F(OstrelProgram, ScanAndStartUpdateEveryChip) {
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=3\n"
                            "[port1.1]\nmodel=rom-bulk\nchip=8\n[port1.3]\nmodel=rom-bulk\nchip=8\n";
    std::ofstream(settings()) << "[Options]\nEnable COM port status msgs=1\n";
    auto tool = start({"--display", "headless", "--world", world.string()});
    tool->writeInput("?Completed\nScan\n");
    ASSERT_TRUE(tool->waitForOutput("No\nFU-Scan\n")) << tool->output();
    // Each panel's result port is a terminal linked in the current directory.
    const fs::path run = m_dir.path() / "run";
    for (int attempt = 0; attempt < 50 && !fs::is_symlink(run / "COM2"); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(fs::is_symlink(run / "COM1"));
    ASSERT_TRUE(fs::is_symlink(run / "COM2"));
    const int com1 = ::open((run / "COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const int com2 = ::open((run / "COM2").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(com1, 0);
    ASSERT_GE(com2, 0);

    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("FU-Start\n")) << tool->output();
    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        const std::string out = tool->output();
        for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++found;
        return found;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (count("#Operations Complete\r\n") < 2 && std::chrono::steady_clock::now() < limit) {
        tool->waitForOutput("\x01", std::chrono::milliseconds(200));
    }
    ASSERT_EQ(count("#Operations Complete\r\n"), 2u) << tool->output();
    const std::string out = tool->output();
    for (const char* line : {"#Loading updater\r\n", "#Writing firmware\r\n", "#Waiting to complete...\r\n",
                             "GProgress 6 %\r\n", "TProgress 100 %\r\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(testsupport::readTerminal(com1, 4), "OK\r\n");
    EXPECT_EQ(testsupport::readTerminal(com2, 4), "OK\r\n");
    ::close(com1);
    ::close(com2);

    tool->writeInput("?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("Yes\n")) << tool->output();
    // The second Start stops the run; once idle, the counts go to the log.
    tool->writeInput("Start\n");
    const auto idle = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (logText().find("**Failed Operations:") == std::string::npos && std::chrono::steady_clock::now() < idle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    const std::string log = logText();
    EXPECT_NE(log.find("**Successful Operations:\t2\r\n**Failed Operations:\t0"), std::string::npos) << log;
    EXPECT_NE(log.find("1 - Panel A"), std::string::npos) << log;
    EXPECT_NE(log.find("Panel B"), std::string::npos) << log;
    // The run began with a time stamp: an empty line, then the date and time.
    EXPECT_EQ(log.rfind("\r\n", 0), 0u) << log;
    EXPECT_NE(settingsText().find("EnabledPorts=2"), std::string::npos) << settingsText();
}

// With a display, the same run shows in the window: after Scan and Start the chip's panel bar
// turns the exact green of a completed list.
TEST_F(OstrelProgram, TheWindowShowsACompletedRunInGreen) {
    testsupport::XvfbDisplay x(1040, 640);
    ASSERT_TRUE(x.running());
    setenv("DISPLAY", x.name().c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\nchip=8\n";
    auto tool = start({"--display", "window", "--world", world.string()});
    constexpr unsigned barGreen = 0x4ED90B;  // RGB 78, 217, 11
    tool->writeInput("Show\nScan\n");
    ASSERT_TRUE(tool->waitForOutput("FU-Scan\n")) << tool->output();
    int green = 0;
    if (auto screen = x.capture()) green = testsupport::countColour(*screen, barGreen);
    EXPECT_EQ(green, 0);
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
    for (int attempt = 0; attempt < 50 && green < 500; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (auto screen = x.capture()) green = testsupport::countColour(*screen, barGreen);
    }
    if (auto screen = x.capture()) {
        platform::gdi::savePng("ostrel-completed.png", screen->width, screen->height, screen->pixels);
    }
    EXPECT_GT(green, 500);  // the panel's main bar
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    unsetenv("DISPLAY");
}

}  // namespace

namespace {

// What the simulated world does not understand stops the tool with status 2 and the reason; so
// does an option it does not know.
TEST_F(OstrelProgram, RefusesWhatTheWorldDoesNotUnderstand) {
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\nspeed=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
    // A good world in UTF-16 that lost its byte-order mark.
    const fs::path utf16 = m_dir.path() / "world-utf16.ini";
    {
        std::ofstream out(utf16, std::ios::binary);
        for (const char c : std::string("[world]\r\ntimings=fast\r\n[hub1]\r\nports=1\r\n")) out << c << '\0';
    }
    const struct {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--sim-fault", "1:silnet-from=1"},
         "ostrel: --sim-fault 1:silnet-from=1: unknown fault 'silnet-from'\n"},
        {{"--sim-fault", "1:silent-from=-5"},
         "ostrel: --sim-fault 1:silent-from=-5: silent-from takes N >= 1, not '-5'\n"},
        {{"--world", world.string()}, "[world] has no key 'speed'\n"},
        {{"--world", utf16.string()},
         ": holds 0x00 bytes, as UTF-16 without its byte-order mark does: save it in UTF-8, Windows-1252 or "
         "UTF-16 with its mark\n"},
        {{"--frobnicate"}, "ostrel: unknown option '--frobnicate'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> arguments{"--display", "headless", "--settings",
                                           settings().string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto tool = startWith(arguments);
        EXPECT_EQ(tool->wait(), 2);
        EXPECT_NE(tool->output().find(c.reason), std::string::npos) << tool->output();
    }
}

// Relative paths are taken from the current directory; the event log goes to the run folder.
TEST_F(OstrelProgram, RelativePathsComeFromTheCurrentDirectory) {
    const fs::path here = m_dir.path() / "here";
    fs::create_directory(here);
    std::ofstream(here / "w.ini")
        << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
    const std::string program = fs::relative(m_dir.path() / "program", here).string();
    ChildProcess tool(OSTREL_BINARY,
                      {"--display", "headless", "--world", "w.ini", "--settings", "s.ini",
                       "--program-dir", program, "--run-dir", "../tool-run"},
                      ChildProcess::Setup{here, true});
    tool.writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool.waitForOutput("FU-Scan\n")) << tool.output();
    ASSERT_TRUE(tool.waitForOutput("No\n")) << tool.output();
    tool.signal(SIGTERM);
    EXPECT_EQ(tool.wait(), 0) << tool.output();
    // The world of the file here, with its one chip, was scanned.
    std::ifstream in(here / "s.ini", std::ios::binary);
    const std::string settingsHere((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(settingsHere.find("EnabledPorts=1"), std::string::npos) << settingsHere;
    EXPECT_TRUE(fs::exists(m_dir.path() / "tool-run" / "ostrel.log"));
    EXPECT_FALSE(fs::exists(here / "ostrel.log"));
}

// A profile that cannot run says why when it is loaded and again at each Start: on standard
// output and in the event log (the window's status line shows it too).
TEST_F(OstrelProgram, AProfileThatCannotRunSaysWhyAtLoadAndAtStart) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& profile)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"no player.ini", [](const fs::path& p) { fs::remove(p / "player.ini"); },
         "player.ini file is not present."},
        {"garbled player.ini",
         [](const fs::path& p) { std::ofstream(p / "player.ini") << "garbage\x01\n[PRO"; },
         "SimUpdate/player.ini has no VERSION under [PROFILE]."},
        {"a list that does not parse",
         [](const fs::path& p) {
             std::ofstream(p / "OsUpdate" / "ucl.xml") << "<UCL><LIST name=\"Update\"></UCL>";
         },
         "ucl.xml does not parse: "},
        {"no profile at all", [](const fs::path& p) { fs::remove_all(p); },
         "#Profile error: Please create or select a player profile.\r\n"},
        {"no list at all", [](const fs::path& p) { fs::remove(p / "OsUpdate" / "ucl.xml"); },
         "Operation error: Can not find ucl.xml in "},
        {"a list name that names no list",
         [](const fs::path& p) {
             std::string ini = fileText(p / "player.ini");
             const std::string name = "UCL_INSTALL_SECTION=Update";
             ini.insert(ini.find(name) + name.size(), "s");
             std::ofstream(p / "player.ini", std::ios::binary) << ini;
         },
         "Operation error: Can not find \"Updates\" <LIST/> in "},
        {"a command the operation does not know",
         [](const fs::path& p) {
             std::ofstream(p / "OsUpdate" / "ucl.xml")
                 << "<UCL><LIST name=\"Update\"><CMD type=\"erase\">Erasing</CMD></LIST></UCL>";
         },
         "ucl.xml: type=\"erase\" body=\"\" file=\"\" timeout=\"30\" onError=\"\" text=\"Erasing\"."},
    };
    const fs::path profile = m_dir.path() / "program" / "Profiles" / "SimUpdate";
    const fs::path pristine = m_dir.path() / "pristine";
    fs::copy(profile, pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(profile);
        fs::copy(pristine, profile, fs::copy_options::recursive);
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        c.spoil(profile);
        auto tool = start();
        ASSERT_TRUE(tool->waitForOutput(c.says)) << tool->output();
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput("FU-Start\n")) << tool->output();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (occurrences(tool->output(), c.says) < 2 &&
               std::chrono::steady_clock::now() < limit) {
            tool->waitForOutput("\x01", std::chrono::milliseconds(100));
        }
        EXPECT_EQ(occurrences(tool->output(), c.says), 2u) << tool->output();
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
        const std::string says =
            c.says[0] == '#' ? std::string(c.says + 1, std::strlen(c.says) - 3) : c.says;
        EXPECT_EQ(occurrences(logText(), says), 2u) << logText();
    }
}

// Two copies on one program folder, each with its settings and run folder of its own, update
// their chips side by side: each panel's read-back goes to its copy's run folder, where no other
// copy writes, and nothing is written into the program folder.
TEST_F(OstrelProgram, CopiesOnOneProgramFolderKeepTheirReadBacksApart) {
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=2\n"
                            "[port1.1]\nmodel=rom-bulk\n[port1.2]\nmodel=rom-bulk\n";
    const fs::path program = m_dir.path() / "program";
    std::vector<std::unique_ptr<ChildProcess>> copies;
    for (const char* name : {"one", "two"}) {
        const fs::path folder = m_dir.path() / name;
        fs::create_directory(folder);
        copies.push_back(std::make_unique<ChildProcess>(
            OSTREL_BINARY,
            std::vector<std::string>{"--display", "headless", "--world", world.string(), "--settings",
                                     (folder / "ostrel.ini").string(), "--program-dir", program.string(),
                                     "--run-dir", (folder / "run").string()},
            ChildProcess::Setup{folder, true}));
    }
    for (auto& copy : copies) copy->writeInput("Scan\nStart\n");
    for (auto& copy : copies) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (occurrences(copy->output(), "#Operations Complete\r\n") < 2 && std::chrono::steady_clock::now() < limit) {
            copy->waitForOutput("\x01", std::chrono::milliseconds(200));
        }
        EXPECT_EQ(occurrences(copy->output(), "#Operations Complete\r\n"), 2u) << copy->output();
        copy->signal(SIGTERM);
        EXPECT_EQ(copy->wait(), 0) << copy->output();
    }
    const fs::path firmware = program / "Profiles" / "SimUpdate" / "OsUpdate" / "firmware.bin";
    for (const char* name : {"one", "two"}) {
        for (const char* dump : {"dump0.bin", "dump1.bin"}) {
            SCOPED_TRACE(std::string(name) + "/" + dump);
            const fs::path readBack = m_dir.path() / name / "run" / dump;
            ASSERT_TRUE(fs::exists(readBack));
            EXPECT_EQ(fs::file_size(readBack), fs::file_size(firmware));
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(program)) {
        EXPECT_EQ(entry.path().filename().string().rfind("dump", 0), std::string::npos) << entry.path();
    }
}

// A command list that is no whole XML document would run other commands than it holds: cut short
// after its erase it erases every chip and never writes it; garbled, it loses a command without
// a word (a tag whose ">" was overwritten swallows the next command's tag) or sends the chip a
// command it never wrote. Each is refused at load and at Start, naming the file and where it
// goes wrong, and no chip is touched: Scan finds each still in its ROM.
TEST_F(OstrelProgram, ACommandListCutShortOrGarbledTouchesNoChipAndSaysWhere) {
    struct Case {
        const char* name;
        std::function<void(std::string& ucl)> spoil;
        const char* says;
    };
    // Overwrites the text at `what` with `with`, byte for byte.
    const auto overwrite = [](std::string& ucl, const std::string& what, const std::string& with) {
        ucl.replace(ucl.find(what), with.size(), with);
    };
    const Case cases[] = {
        {"cut after the erase",
         [](std::string& ucl) { ucl.resize(ucl.find("Erasing</CMD>") + std::strlen("Erasing</CMD>\n")); },
         "it must be closed with </LIST>"},
        // The boot command's ">" gone: its tag ran on through the next command's tag, so the list
        // began with the second command and lost the first.
        {"the boot command's tag overwritten with \"<\" and a control byte",
         [&](std::string& ucl) { overwrite(ucl, "out=\"10\">Loading", std::string("<\x01G&xx\x03q7!Vz#p")); },
         "line 12: \"<\" where XML allows none, in <CMD>"},
        {"a control byte in the erase command's body",
         [&](std::string& ucl) { overwrite(ucl, "body=\"erase\"", std::string("body=\"er\x01se\"")); },
         "line 15: 0x01 where XML allows none, in <CMD>"},
    };
    const fs::path ucl = m_dir.path() / "program" / "Profiles" / "SimUpdate" / "OsUpdate" / "ucl.xml";
    const std::string pristine = fileText(ucl);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = pristine;
        c.spoil(text);
        std::ofstream(ucl, std::ios::binary | std::ios::trunc) << text;
        expectRefusedTouchingNoChip("Operation error: " + ucl.string() + " does not parse: " + c.says);
    }
}

// A profile whose parts name what is not there (a firmware file that is missing, a state naming
// no device) is refused at load and at Start, saying what names what; no chip is touched: Scan
// finds each still in its ROM.
TEST_F(OstrelProgram, AProfileNamingWhatIsNotThereTouchesNoChipAndSaysWhat) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& operation)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"no firmware", [](const fs::path& op) { fs::remove(op / "firmware.bin"); },
         "Operation error: Can not use the file \"firmware.bin\" in {op}: The system cannot find the file "
         "specified."},
        {"a state naming no device",
         [](const fs::path& op) {
             std::string ucl = fileText(op / "ucl.xml");
             const std::string state = "<STATE name=\"Updater\" dev=\"UPD\"/>";
             ucl.replace(ucl.find(state), state.size(), "<STATE name=\"Updater\" dev=\"NOPE\"/>");
             std::ofstream(op / "ucl.xml", std::ios::binary) << ucl;
         },
         "Operation error: Can not find \"NOPE\" <DEV/> for the \"Updater\" <STATE/> in {op}/ucl.xml."},
    };
    const fs::path operation = m_dir.path() / "program" / "Profiles" / "SimUpdate" / "OsUpdate";
    const fs::path pristine = m_dir.path() / "pristine";
    fs::copy(operation, pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(operation);
        fs::copy(pristine, operation, fs::copy_options::recursive);
        c.spoil(operation);
        std::string says = c.says;
        says.replace(says.find("{op}"), 4, operation.string());
        expectRefusedTouchingNoChip(says);
    }
}

// A boot image whose own header names more bytes than its file holds (the updater cut to 2938 of
// its 4096 bytes, as a copy that stopped short leaves it) is refused at load and at Start, with
// both sizes; no chip is touched, and none ends "Operations Complete" on an updater it never had
// whole. Cut after the profile was loaded, it fails the run before the list's first command.
TEST_F(OstrelProgram, AnUpdaterImageCutShortTouchesNoChip) {
    const fs::path operation = m_dir.path() / "program" / "Profiles" / "SimUpdate" / "OsUpdate";
    const std::string whole = fileText(operation / "updater.sb");
    ASSERT_EQ(whole.size(), 4096u);
    const std::string reason = "The image's header names 4096 bytes, and the file holds 2938.";
    std::ofstream(operation / "updater.sb", std::ios::binary | std::ios::trunc) << whole.substr(0, 2938);
    expectRefusedTouchingNoChip("Operation error: Can not use the file \"updater.sb\" in " + operation.string() +
                                ": " + reason);

    std::ofstream(operation / "updater.sb", std::ios::binary | std::ios::trunc) << whole;
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
    auto tool = start({"--display", "headless", "--world", world.string()});
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    std::ofstream(operation / "updater.sb", std::ios::binary | std::ios::trunc) << whole.substr(0, 2938);
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("the step \"Loading updater\" cannot use the file \"updater.sb\": " + reason + "\r\n"))
        << tool->output();
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("**Failed Operations:\t1\r\n")) << logText();
    EXPECT_EQ(tool->output().find("#Loading updater"), std::string::npos) << tool->output();
    EXPECT_EQ(tool->output().find("Operations Complete"), std::string::npos) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// The failure of a run ends with its cause: a firmware the chip cannot boot (bytes that were never
// an image, an image cut short) leaves it in its ROM at the restart, and the updater's own result
// for a read-back it could not give is said as it is.
TEST_F(OstrelProgram, AFailedRunEndsWithItsCause) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& firmware)> spoil;
        std::vector<std::string> options;
        const char* endsWith;
    };
    const std::string notBooted =
        "#Wrong device found.,the step \"Waiting for the finished device\" failed: The list waited for the "
        "Finished state; the device on the port is in the BootStrap state.\r\n";
    const Case cases[] = {
        {"random bytes",
         [](const fs::path& firmware) {
             std::string bytes(1000, '\0');
             for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
             std::ofstream(firmware, std::ios::binary | std::ios::trunc) << bytes;
         },
         {}, notBooted.c_str()},
        {"cut short", [](const fs::path& firmware) { fs::resize_file(firmware, fs::file_size(firmware) / 2); }, {},
         notBooted.c_str()},
        {"read-back refused", [](const fs::path&) {}, {"--sim-fault", "1:exit=dump:-1"},
         "#Operation is not completed.,the step \"Reading back\" failed: The device ended the command with result "
         "-1.\r\n"},
    };
    const fs::path firmware = m_dir.path() / "program" / "Profiles" / "SimUpdate" / "OsUpdate" / "firmware.bin";
    const fs::path pristine = m_dir.path() / "firmware.bin";
    fs::copy_file(firmware, pristine);
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(pristine, firmware, fs::copy_options::overwrite_existing);
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        c.spoil(firmware);
        std::vector<std::string> options{"--display", "headless", "--world", world.string()};
        options.insert(options.end(), c.options.begin(), c.options.end());
        auto tool = start(options);
        tool->writeInput("Scan\nStart\n");
        ASSERT_TRUE(tool->waitForOutput(c.endsWith, std::chrono::seconds(60))) << tool->output();
        // The list logs its end once the panel has taken its result.
        ASSERT_TRUE(waitForLog("Finished processing Update <LIST/> : FAIL")) << logText();
        const std::string out = tool->output();
        EXPECT_EQ(out.find("#Operations Complete"), std::string::npos) << out;
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
        // The log has no "#" before the line and ends it its own way.
        const std::string logged(c.endsWith + 1, std::strlen(c.endsWith) - 3);
        EXPECT_NE(logText().find(logged), std::string::npos) << logText();
    }
}

// A stop signal during a run stops it as Stop does: the log gets the stopped lists, then their
// summary (the stopped chip counted as failed), and the exit status says that runs were stopped
// before they finished.
TEST_F(OstrelProgram, AStopSignalDuringARunStopsItLogsItAndSaysSoInTheStatus) {
    auto tool = startHoldingRun();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 3) << tool->output();
    const std::string log = logText();
    const auto stopped = log.find("Panel A: Operation stopped by user. The process terminated unexpectedly.");
    const auto listEnd = log.find("Panel A Finished <CMD/> type=\"find\"");
    const auto summary = log.find("**Successful Operations:\t0\r\n**Failed Operations:\t1");
    ASSERT_NE(stopped, std::string::npos) << log;
    ASSERT_NE(listEnd, std::string::npos) << log;
    ASSERT_NE(summary, std::string::npos) << log;
    EXPECT_LT(stopped, summary);
    EXPECT_LT(listEnd, summary);
}

// A second stop signal close behind the first ends the tool at once, and the log still closes
// the run with the session's counts and the run's own.
TEST_F(OstrelProgram, TwoStopSignalsCloseTogetherStillLogTheRunsCounts) {
    auto tool = startHoldingRun();
    tool->signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 3) << tool->output();
    const std::string log = logText();
    const auto summary = log.find("**Successful Operations:\t0\r\n**Failed Operations:\t");
    const auto run = log.find("**This run:\t0 successful, ");
    ASSERT_NE(summary, std::string::npos) << log;
    ASSERT_NE(run, std::string::npos) << log;
    EXPECT_LT(summary, run);
}

// A stop signal that comes while the tool starts, once the system has loaded it (the loader says
// so when asked: it runs the libraries' initialisers after the program's own first instructions),
// waits until the tool can take it: the tool then ends as a stop while idle does, never by the
// signal's default action.
TEST_F(OstrelProgram, AStopSignalWhileTheToolStartsEndsItInOrder) {
    const fs::path loaderLog = m_dir.path() / "loader";
    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", loaderLog.c_str(), 1);
    auto tool = start();
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
    // The loader's words on this process: the program's pre-initialisation, then the first of the
    // libraries' initialisers.
    const fs::path said = loaderLog.string() + "." + std::to_string(tool->pid());
    const std::string preInit = std::string("calling preinit: ") + OSTREL_BINARY + "\n";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool loaded = false;
    while (!loaded && std::chrono::steady_clock::now() < limit) {
        const std::string text = fileText(said);
        const auto at = text.find(preInit);
        loaded = at != std::string::npos && text.find("calling init: ", at) != std::string::npos;
    }
    ASSERT_TRUE(loaded) << fileText(said);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// A window asked for where there is no display ends the tool with status 1 and the reason, as
// the meter's --display sdl does: a user would wait for a window that never comes.
TEST_F(OstrelProgram, AWindowAskedForWithoutADisplayEndsTheTool) {
    const struct {
        const char* display;  // null: not set
        const char* says;
    } cases[] = {
        {nullptr, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {":65534", "the display :65534 cannot be opened"},  // no server there
    };
    unsetenv("WAYLAND_DISPLAY");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        if (c.display) {
            setenv("DISPLAY", c.display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        auto tool = start({"--display", "window"});
        unsetenv("DISPLAY");
        EXPECT_EQ(tool->wait(std::chrono::seconds(30)), std::optional<int>(1)) << tool->output();
        EXPECT_NE(tool->output().find(std::string("ostrel: cannot open the window: ") + c.says + "\n"), std::string::npos)
            << tool->output();
    }
}

// An operations line the tool cannot take is named whole, with the file it stands in, at load:
// an operation it does not know, and a time-out that is no number (which would otherwise run as
// a time-out nobody wrote).
TEST_F(OstrelProgram, AnOperationsLineTheToolCannotTakeIsNamed) {
    const fs::path ini = m_dir.path() / "program" / "Profiles" / "SimUpdate" / "player.ini";
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"UTP_UPDATE=OsUpdate,abc,1",
         "Operation error: the time-out \"abc\" of \"UTP_UPDATE=OsUpdate,abc,1\" under [OPERATIONS] in {ini} is no "
         "number of seconds."},
        {"ERASE=OsUpdate,30,1", "Operation error: Operation is not supported: \"ERASE=OsUpdate,30,1\" under [OPERATIONS] in {ini}."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::ofstream(ini, std::ios::binary) << "[PROFILE]\r\nVERSION=2\r\n[OPERATIONS]\r\n" << c.line
                                             << "\r\n[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n";
        std::string says = c.says;
        says.replace(says.find("{ini}"), 5, ini.string());
        auto tool = start();
        EXPECT_TRUE(tool->waitForOutput("#" + says + "\r\n")) << tool->output();
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
    }
}

// A number of panels in the settings file that the USB Ports page does not offer is named, with
// the four panels the tool shows in its place, on standard output and in the event log.
TEST_F(OstrelProgram, AMaximumOfPanelsThePageDoesNotOfferIsNamed) {
    const struct {
        const char* stored;
        bool named;
    } cases[] = {{"17", true}, {"100", true}, {"0", true}, {"-3", true}, {"abc", true}, {"8", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        std::ofstream(settings()) << "[Options]\nMaxUSBPorts=" << c.stored << "\n";
        auto tool = start();
        tool->writeInput("?Completed\n");
        ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
        const std::string says = std::string("MaxUSBPorts=") + c.stored +
                                 " in the settings file is not 4, 8, 12 or 16 (\"Maximum USB ports enabled\" on "
                                 "the USB Ports page): the tool shows 4 panels.";
        EXPECT_EQ(occurrences(tool->output(), "#" + says + "\r\n"), c.named ? 1u : 0u) << tool->output();
        EXPECT_EQ(occurrences(tool->output(), "MaxUSBPorts"), c.named ? 1u : 0u) << tool->output();
        EXPECT_EQ(occurrences(logText(), says), c.named ? 1u : 0u) << logText();
    }
}

// A run stopped by a second Start or by a stop signal ends with "NG" on its result port, once: a
// script waiting there for the verdict gets it. The port is held open from before the run, as a
// terminal keeps nothing for a reader that comes later.
TEST_F(OstrelProgram, AStoppedRunGivesItsVerdictOnTheResultPort) {
    const struct {
        const char* name;
        std::function<void(ChildProcess&)> stop;
    } cases[] = {
        {"second Start", [](ChildProcess& tool) { tool.writeInput("Start\n"); }},
        {"SIGTERM", [](ChildProcess& tool) { tool.signal(SIGTERM); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path com1 = m_dir.path() / "run" / "COM1";
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = startHoldingRun("[Options]\nEnable COM port status msgs=1\n");
        const int com = ::open(com1.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(com, 0);
        c.stop(*tool);
        EXPECT_EQ(testsupport::readTerminal(com, 4), "NG\r\n");
        EXPECT_EQ(testsupport::readTerminal(com, 1, 200), "");
        ::close(com);
        tool->signal(SIGTERM);
        tool->wait();
    }
}

// Scan during a run binds no port (the window greys its button while a run holds the panels): the
// tool says so and what to do, and scans once the run has stopped.
TEST_F(OstrelProgram, ScanDuringARunSaysItScansNothingUntilTheRunIsStopped) {
    auto tool = startHoldingRun();
    tool->writeInput("Scan\n");
    const std::string says =
        "FU-Scan\n#Scan: no scan during a run: stop it first (Start, or Stop in the window), then Scan.\r\n";
    EXPECT_TRUE(tool->waitForOutput(says)) << tool->output();
    // Stopped, the run ends and the next Scan binds the chip's port again.
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("Operation stopped by user.")) << tool->output();
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    EXPECT_EQ(occurrences(tool->output(), "#Scan: no scan during a run"), 1u) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_NE(logText().find("Scan: no scan during a run"), std::string::npos) << logText();
}

// A hub pulled out and plugged back in while its chips run: the chips go with it, the panels of
// its ports are left without a port (the hub that comes back is a new one for the tool), and
// nothing of the hub that left is used after it has gone: the lists that waited on its ports
// stop, Scan binds the chips on the hub that came back, and they run there.
TEST_F(OstrelProgram, AHubReplugDuringARunLeavesNothingTheToolStillUses) {
    writeHoldProfile();
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=2\n[hub2]\nports=2\nparent=1:1\n"
                            "[port2.1]\nmodel=rom-bulk\n[port2.2]\nmodel=rom-bulk\n";
    auto tool = start({"--display", "headless", "--world", world.string()});
    tool->writeInput("Scan\nStart\n");
    ASSERT_TRUE(waitForCount(*tool, "#Waiting for good\r\n", 2)) << tool->output();
    std::ofstream(m_dir.path() / "run" / "usb-world") << "replug 1.1\n";
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForCount(*tool, "FU-Start\n", 2)) << tool->output();
    ASSERT_TRUE(waitForLog("**This run:")) << logText() << tool->output();
    // Scan again until it finds both chips back on their hub (their drivers load meanwhile); the
    // lists of the run that lost them wait on meanwhile, as long as the tool keeps them.
    const std::string rom = "#ROM Boot Loader\r\n";
    const std::size_t before = occurrences(tool->output(), rom);
    for (int scan = 1; occurrences(tool->output(), rom) < before + 2; ++scan) {
        ASSERT_LT(scan, 100) << tool->output();
        tool->writeInput("Scan\n");
        ASSERT_TRUE(waitForCount(*tool, "FU-Scan\n", static_cast<std::size_t>(scan) + 1)) << tool->output();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForCount(*tool, "#Waiting for good\r\n", 4)) << tool->output();
    const std::size_t stopped = occurrences(tool->output(), "Operation stopped by user.");
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForCount(*tool, "Operation stopped by user.", stopped + 2)) << tool->output();
    // The second run's counts: both chips stopped while their lists ran.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (occurrences(logText(), "**This run:") < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string log = logText();
    EXPECT_NE(log.rfind("**This run:\t0 successful, 2 failed\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.rfind("**This run:\t0 successful, 2 failed\r\n"), log.rfind("**This run:")) << log;
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    for (const char* report : {"AddressSanitizer", "runtime error", "LeakSanitizer"}) {
        EXPECT_EQ(tool->output().find(report), std::string::npos) << tool->output();
    }
}

// Scan names every device it gives no panel, and why: a chip a stopped run left in its updater, a
// chip in recovery mode behind the recovery driver, a chip whose driver is still loading (here for
// ten minutes), and a product that runs its own firmware.
TEST_F(OstrelProgram, ScanSaysWhichChipsItPassesOver) {
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=5\n[port1.1]\nmodel=rom-bulk\n"
                            "[port1.2]\nmodel=updater\n[port1.3]\nmodel=recovery\n[port1.4]\nmodel=rom-bulk\n"
                            "faults=driver-load-ms=600000\n[port1.5]\nmodel=finished\n";
    auto tool = start({"--display", "headless", "--world", world.string()});
    // The reader answers the next word once the scan is done.
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("FU-Scan\n")) << tool->output();
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    const std::string says[] = {
        "#Scan: Hub 1, Port 2 (SIM Updater USB Device) is not in its ROM or recovery mode: reset or replug it.\r\n",
        "#Scan: Hub 1, Port 3 (Recovery Device) is in recovery mode behind the recovery driver, which no operation "
        "loads: it gets no panel.\r\n",
        "#Scan: Hub 1, Port 4 (ROM Boot Loader) is still loading its driver: Scan again once it has loaded.\r\n",
        "#Scan: Hub 1, Port 5 (Finished Device) is no chip in its ROM or recovery mode: it gets no panel.\r\n",
    };
    const std::string out = tool->output();
    for (const std::string& line : says) {
        SCOPED_TRACE(line);
        EXPECT_EQ(occurrences(out, line), 1u) << out;
    }
    EXPECT_EQ(occurrences(out, "#Scan: "), std::size(says)) << out;
    // The one chip in its ROM has its panel.
    EXPECT_NE(settingsText().find("EnabledPorts=1"), std::string::npos) << settingsText();
}

}  // namespace

namespace {

// A garbage line on the world's pipe, however long, is answered as no word the pipe knows, cut
// short; the world does not move.
TEST_F(OstrelProgram, AGarbageLineOnTheWorldsPipeIsNamedCutShort) {
    auto tool = start();
    tool->writeInput("?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    const fs::path pipe = m_dir.path() / "run" / "usb-world";
    ASSERT_TRUE(fs::is_fifo(pipe));
    std::ofstream(pipe) << "unplug \x1b[2J" << std::string(100000, 'y') << "\n";
    EXPECT_TRUE(tool->waitForOutput("ostrel: usb-world: 'unplug \\x1b[2J" + std::string(29, 'y') +
                                    "...' is no word the pipe knows: unplug, plug or replug HUB.PORT\n"))
        << tool->output().substr(0, 2000);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0);
}

// A chip left in its updater (as a stopped run leaves it) refuses the list until someone replugs
// it: written to the world's pipe in the run folder, the replug brings the chip back in its ROM,
// its panel starts the list again and the chip is updated, without a restart of the tool.
TEST_F(OstrelProgram, AChipLeftInItsUpdaterIsUpdatedOnceReplugged) {
    const fs::path world = m_dir.path() / "world.ini";
    const fs::path run = m_dir.path() / "run";
    // Panel A is bound to the port while the chip is in its ROM, as a scan leaves it.
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
    {
        auto tool = start({"--display", "headless", "--world", world.string()});
        tool->writeInput("Scan\n");
        ASSERT_TRUE(tool->waitForOutput("FU-Scan\n#ROM Boot Loader\r\n")) << tool->output();
        tool->signal(SIGTERM);
        ASSERT_EQ(tool->wait(), 0) << tool->output();
    }
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=updater\n";
    auto tool = start({"--display", "headless", "--world", world.string()});
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("reset or replug it to run the list from its ROM.")) << tool->output();
    ASSERT_TRUE(fs::is_fifo(run / "usb-world"));
    std::ofstream(run / "usb-world") << "replug 1.1\n";
    ASSERT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
    tool->writeInput("?Completed\n");
    EXPECT_TRUE(tool->waitForOutput("Yes\n")) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_NE(logText().find("**Successful Operations:\t1\r\n**Failed Operations:\t1"), std::string::npos)
        << logText();
    // The pipe goes with the tool.
    EXPECT_FALSE(fs::exists(run / "usb-world"));
}

}  // namespace

namespace {

// Six chips and four panels: Scan binds four and names each port it leaves out and why. With
// eight panels in the settings file (the USB-port page's "Maximum USB ports enabled", kept from
// one run to the next), every chip gets a panel.
TEST_F(OstrelProgram, ScanNamesTheChipsThatGetNoPanel) {
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream world6(world);
    world6 << "[world]\ntimings=fast\n[hub1]\nports=6\n";
    for (int port = 1; port <= 6; ++port) world6 << "[port1." << port << "]\nmodel=rom-bulk\n";
    world6.close();
    const std::string leftOut = " (ROM Boot Loader) gets no panel: the tool shows 4 panels (\"Maximum USB ports "
                                "enabled\" on the USB Ports page, MaxUSBPorts in the settings file).\r\n";
    const struct {
        const char* settings;
        std::vector<std::string> says;
    } cases[] = {
        {"", {"#Scan: Hub 1, Port 5" + leftOut, "#Scan: Hub 1, Port 6" + leftOut}},
        {"[Options]\nMaxUSBPorts=8\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        std::ofstream(settings()) << c.settings;
        auto tool = start({"--display", "headless", "--world", world.string()});
        // The reader answers the next word once the scan is done.
        tool->writeInput("Scan\n?Completed\n");
        ASSERT_TRUE(tool->waitForOutput("FU-Scan\n")) << tool->output();
        ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
        const std::string out = tool->output();
        EXPECT_EQ(occurrences(out, "gets no panel"), c.says.size()) << out;
        for (const auto& line : c.says) EXPECT_NE(out.find(line), std::string::npos) << line << out;
        // Every chip's port is kept for a panel, with or without one now.
        EXPECT_NE(settingsText().find("EnabledPorts=6"), std::string::npos) << settingsText();
    }
}

}  // namespace

namespace {

// The files the tool writes as it runs: its event log and the chips' read-backs in the run
// folder, and its settings. What it cannot write is said before a chip is touched.
class OstrelFiles : public OstrelProgram {
protected:
    OstrelFiles() {
        std::ofstream(world()) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
    }
    ~OstrelFiles() override {
        // Folders a test took the write permission from are given it back, so that they go.
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.path())) {
            if (entry.is_directory() && !entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
    }

    fs::path world() const { return m_dir.path() / "world.ini"; }
    fs::path run() const { return m_dir.path() / "run"; }

    // The tool on the one-chip world with these options, working in `runFolder`.
    std::unique_ptr<ChildProcess> startIn(const fs::path& runFolder, std::vector<std::string> extra = {},
                                          const fs::path& settingsFile = {}) {
        std::vector<std::string> arguments{"--display", "headless", "--world", world().string(),
                                           "--settings", (settingsFile.empty() ? settings() : settingsFile).string(),
                                           "--program-dir", (m_dir.path() / "program").string(),
                                           "--run-dir", runFolder.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(OSTREL_BINARY, arguments, ChildProcess::Setup{m_dir.path(), true});
    }


    // Scan, Start and "?Completed": with Start refused, the chip is never touched, and a second
    // Scan finds it still in its ROM.
    void expectStartRefused(ChildProcess& tool, const std::string& says) {
        tool.writeInput("Scan\nStart\n?Completed\n");
        ASSERT_TRUE(tool.waitForOutput("No\n")) << tool.output();
        tool.writeInput("Scan\n");
        EXPECT_TRUE(waitForCount(tool, "#ROM Boot Loader\r\n", 2)) << tool.output();
        const std::string out = tool.output();
        EXPECT_NE(out.find("FU-Start\n#Start refused: " + says + "\r\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("#Loading updater"), std::string::npos) << out;
        EXPECT_EQ(out.find("Progress"), std::string::npos) << out;
    }

    // How often the tool said that its event log cannot be written for a full disk.
    std::size_t toldTheLogIsFull(const ChildProcess& tool) const {
        return occurrences(tool.output(), "#The event log " + (run() / "ostrel.log").string() +
                                              " cannot be written: There is not enough space on the disk.\r\n");
    }

    std::string firmwareSize() const {
        return std::to_string(
            fs::file_size(m_dir.path() / "program" / "Profiles" / "SimUpdate" / "OsUpdate" / "firmware.bin"));
    }
};

// A run folder whose path is longer than the 260 characters of the old platform is used whole:
// the event log and the read-back land in it, and the chip is updated.
TEST_F(OstrelFiles, ARunFolderWithALongPathIsUsedWhole) {
    fs::path folder = run();
    while (folder.string().size() < 320) folder /= std::string(40, 'r');
    auto tool = startIn(folder);
    tool->writeInput("Scan\nStart\n");
    ASSERT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
    tool->writeInput("Start\n");
    const fs::path log = folder / "ostrel.log";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fileText(log).find("**Failed Operations:") == std::string::npos && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_NE(fileText(log).find("1 - Panel A Start processing Update <LIST/>."), std::string::npos) << fileText(log);
    EXPECT_NE(fileText(log).find("**Successful Operations:\t1\r\n"), std::string::npos) << fileText(log);
    ASSERT_TRUE(fs::exists(folder / "dump0.bin"));
    EXPECT_EQ(std::to_string(fs::file_size(folder / "dump0.bin")), firmwareSize());
}

// A run folder whose path is so long that no file in it can be named: the tool starts, says
// that Start will be refused and refuses it, before a chip is touched.
TEST_F(OstrelFiles, ARunFolderTooLongForItsFilesRefusesStartBeforeAChipIsTouched) {
    fs::path folder = run();
    while (folder.string().size() < 3900) folder /= std::string(200, 'r');
    folder /= std::string(4085 - folder.string().size() - 1, 'e');
    fs::create_directories(folder);
    auto tool = startIn(folder);
    const std::string tooLong = " cannot be written: The filename or extension is too long.";
    const std::string log = "the event log " + (folder / "ostrel.log").string() + tooLong;
    ASSERT_TRUE(tool->waitForOutput("#Start will be refused: " + log + "\r\n")) << tool->output();
    expectStartRefused(*tool, log + "\r\n#Start refused: the read-back " + (folder / "dump0.bin").string() + tooLong);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// Removes everything below the folder, each name taken from the folder above it: a tree deeper
// than the 4096 bytes the system takes in one path.
void removeBelow(int folder) {
    DIR* entries = ::fdopendir(::dup(folder));
    if (!entries) return;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int below = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0) {
            removeBelow(below);
            ::close(below);
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    ::closedir(entries);
}

// A run folder whose path is longer than the system takes in one path is made and used: the tool
// starts in it and, as for any folder too long for its files, says that Start will be refused and
// why, before a chip is touched.
TEST_F(OstrelFiles, ARunFolderLongerThanTheSystemsPathsIsUsed) {
    fs::path folder = run();
    while (folder.string().size() <= 4200) folder /= std::string(200, 'r');
    auto tool = startIn(folder);
    const std::string tooLong = " cannot be written: The filename or extension is too long.";
    const std::string log = "the event log " + (folder / "ostrel.log").string() + tooLong;
    EXPECT_TRUE(tool->waitForOutput("#Start will be refused: " + log + "\r\n")) << tool->output();
    tool->writeInput("?Completed\n");
    EXPECT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    const int top = ::open(run().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeBelow(top);
    ::close(top);
}

// A run folder that takes no files: the tool says at its start that Start will be refused, and
// refuses it with the reasons before a chip is touched.
TEST_F(OstrelFiles, ARunFolderThatTakesNoFilesRefusesStartBeforeAChipIsTouched) {
    fs::permissions(run(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    auto tool = startIn(run());
    const std::string log = "the event log " + (run() / "ostrel.log").string() + " cannot be written: Access is denied.";
    ASSERT_TRUE(tool->waitForOutput("#Start will be refused: " + log + "\r\n")) << tool->output();
    expectStartRefused(*tool, log + "\r\n#Start refused: the read-back " + (run() / "dump0.bin").string() +
                                  " cannot be written: Access is denied.");
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_FALSE(fs::exists(run() / "ostrel.log"));
}

// A full disk under the run folder is named as one: Start is refused before a chip is touched,
// and the event log that cannot be written says so once.
TEST_F(OstrelFiles, AFullDiskRefusesStartAndIsNamedAsOne) {
    auto tool = startIn(run(), {"--sim-disk-room", "0"});
    const std::string full = "the run folder " + run().string() +
                             " has less than 1 MiB free: There is not enough space on the disk.";
    ASSERT_TRUE(tool->waitForOutput("#Start will be refused: " + full + "\r\n")) << tool->output();
    expectStartRefused(*tool, full);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_EQ(toldTheLogIsFull(*tool), 1u) << tool->output();
}

// A run folder on a disk that is really full (not one the tool simulates): the tool starts, says
// that Start will be refused and refuses it before a chip is touched.
TEST_F(OstrelFiles, ARunFolderOnAFullFileSystemRefusesStartBeforeAChipIsTouched) {
    const testsupport::FullFileSystem disk(run());
    if (!disk.mounted()) GTEST_SKIP() << "this process may not mount a file system";
    auto tool = startIn(run());
    const std::string full = "the run folder " + run().string() +
                             " has less than 1 MiB free: There is not enough space on the disk.";
    ASSERT_TRUE(tool->waitForOutput("#Start will be refused: ")) << tool->output();
    expectStartRefused(*tool, full);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// A disk that fills during a run (here the run's own log lines take the last bytes its read-back
// needed): the read-back fails, naming the full disk (not "The data is invalid."), and an event
// log line that found no room meanwhile is told once. The read-back that did not fit is dropped
// with the room it took, so the log goes on: the failure, the counts at Stop and the next Start's
// lines reach it.
TEST_F(OstrelFiles, ADiskThatFillsDuringARunIsNamedAsFull) {
    auto tool = startIn(run(), {"--sim-disk-room", std::to_string(std::stoull(firmwareSize()) + 1)});
    tool->writeInput("Scan\nStart\n");
    const std::string failure = "the step \"Reading back\" failed: There is not enough space on the disk.\r\n";
    ASSERT_TRUE(tool->waitForOutput(failure, std::chrono::seconds(60))) << tool->output();
    tool->writeInput("Start\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    EXPECT_TRUE(waitForLog(failure)) << logText();
    EXPECT_TRUE(waitForLog("**Failed Operations:\t1\r\n")) << logText();
    // The next Start finds less room than the read-back needs, and says so in the log too.
    tool->writeInput("Start\n");
    EXPECT_TRUE(waitForLog("Start refused: the run folder " + run().string() + " has ")) << logText();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_LE(toldTheLogIsFull(*tool), 1u) << tool->output();
    EXPECT_FALSE(fs::exists(run() / "dump0.bin"));
}

// A read-back needs room for what it reads (the sample's firmware, read back from the chip): a
// disk with less room refuses Start before a chip is erased for a read-back that cannot be kept.
TEST_F(OstrelFiles, ADiskWithLessRoomThanTheReadBackNeedsRefusesStart) {
    auto tool = startIn(run(), {"--sim-disk-room", std::to_string(2 << 20)});
    expectStartRefused(*tool, "the run folder " + run().string() + " has 2097152 bytes free, less than the " +
                                  firmwareSize() +
                                  " bytes the read-backs of the bound panels need: There is not enough space "
                                  "on the disk.");
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_EQ(toldTheLogIsFull(*tool), 0u) << tool->output();
}

// A second copy on a run folder another copy uses (with settings of its own) would share the
// result ports, the world's pipe, the read-backs and the log: it ends at once and says why.
TEST_F(OstrelFiles, ASecondCopyOnTheSameRunFolderEndsAndSaysWhy) {
    auto first = startIn(run());
    first->writeInput("?Completed\n");
    ASSERT_TRUE(first->waitForOutput("No\n")) << first->output();
    auto second = startIn(run(), {}, m_dir.path() / "other.ini");
    EXPECT_EQ(second->wait(std::chrono::seconds(30)), std::optional<int>(2)) << second->output();
    EXPECT_EQ(second->output(),
              "ostrel: run folder " + run().string() + " is in use by process " + std::to_string(first->pid()) + "\n");
    // The first copy runs on with its pipe and result ports.
    EXPECT_TRUE(fs::exists(run() / "usb-world"));
    first->writeInput("Scan\nStart\n");
    EXPECT_TRUE(first->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << first->output();
    first->writeInput("Start\n?Completed\n");
    ASSERT_TRUE(first->waitForOutput("Yes\n")) << first->output();
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0) << first->output();
}

// A lock file the tool may not write (another user's, one copied read-only, an immutable one) still
// holds the run folder: the first copy runs, the second ends naming it.
class OstrelUnwritableLock : public OstrelFiles {
protected:
    // A copy started as `user` (none: the test's own) with the settings file `settingsFile`.
    std::unique_ptr<ChildProcess> startAs(const std::optional<uid_t>& user, const fs::path& settingsFile) {
        std::vector<std::string> arguments{"--display", "headless", "--world", world().string(),
                                           "--settings", settingsFile.string(),
                                           "--program-dir", (m_dir.path() / "program").string(),
                                           "--run-dir", run().string()};
        std::string program = OSTREL_BINARY;
        if (user) {
            const std::string id = std::to_string(*user);
            arguments.insert(arguments.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", program});
            program = "/usr/bin/setpriv";
        }
        return std::make_unique<ChildProcess>(program, arguments, ChildProcess::Setup{m_dir.path(), true});
    }

    // Two copies with settings of their own on the run folder: the second is refused, naming the
    // first, which runs on and updates its chip.
    void expectTheSecondCopyRefused(const std::optional<uid_t>& user = std::nullopt) {
        auto first = startAs(user, settings());
        first->writeInput("?Completed\n");
        ASSERT_TRUE(first->waitForOutput("No\n")) << first->output();
        auto second = startAs(user, m_dir.path() / "other.ini");
        EXPECT_EQ(second->wait(std::chrono::seconds(30)), std::optional<int>(2)) << second->output();
        EXPECT_EQ(second->output(), "ostrel: run folder " + run().string() + " is in use by process " +
                                        std::to_string(first->pid()) + "\n");
        first->writeInput("Scan\nStart\n");
        EXPECT_TRUE(first->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << first->output();
        first->signal(SIGTERM);
        EXPECT_EQ(first->wait(), 0) << first->output();
    }

    // A lock file a copy left behind, naming a process long gone.
    fs::path leftLockFile() {
        fs::create_directories(run());
        const fs::path lock = run() / "ostrel.lock";
        std::ofstream(lock) << "999999\n";
        return lock;
    }
};

// A read-only lock file: the test's user may not write it. Root may write any file, so as root
// both copies run as the user nobody, whose the test's files become.
TEST_F(OstrelUnwritableLock, AReadOnlyLockFileStillHoldsTheRunFolder) {
    const fs::path lock = leftLockFile();
    fs::permissions(lock, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    std::optional<uid_t> user;
    if (::geteuid() == 0) {
        user = 65534;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), *user, *user), 0) << entry.path();
        ASSERT_EQ(::chown(m_dir.path().c_str(), *user, *user), 0);
    }
    expectTheSecondCopyRefused(user);
}

// The immutable attribute, set for the life of the scope: no one may write, remove or replace the
// file, root included.
class ImmutableFile {
public:
    explicit ImmutableFile(fs::path file) : m_file(std::move(file)) { m_set = change(true, m_error); }
    ~ImmutableFile() {
        std::string ignored;
        if (m_set) change(false, ignored);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool set() const { return m_set; }
    const std::string& error() const { return m_error; }

private:
    bool change(bool on, std::string& error) const {
        const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (!done) error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return done;
    }

    fs::path m_file;
    std::string m_error;
    bool m_set = false;
};

TEST_F(OstrelUnwritableLock, AnImmutableLockFileStillHoldsTheRunFolder) {
    const ImmutableFile lock(leftLockFile());
    if (!lock.set()) {
        // Only root may set the attribute, on a file system that has it.
        if (std::getenv("VELTRIX_TEST_NO_IMMUTABLE_FILES")) GTEST_SKIP() << lock.error();
        FAIL() << "the lock file cannot be made immutable (" << lock.error()
               << "); set VELTRIX_TEST_NO_IMMUTABLE_FILES=1 where the machine cannot";
    }
    expectTheSecondCopyRefused();
}

// A link in the lock file's place is never followed, nor made through: the start ends at once,
// saying what is there, and leaves it as it is.
TEST_F(OstrelFiles, ALinkInTheLockFilesPlaceEndsTheStartWithTheReason) {
    const struct {
        const char* target;
        const char* says;
    } cases[] = {{"elsewhere", "a link"}, {"made-through-the-link", "a link that leads nowhere"}};
    std::ofstream(m_dir.path() / "elsewhere") << "a file\n";
    fs::create_directories(run());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        fs::create_symlink(m_dir.path() / c.target, run() / "ostrel.lock");
        auto tool = startIn(run());
        EXPECT_EQ(tool->wait(std::chrono::seconds(30)), std::optional<int>(2)) << tool->output();
        EXPECT_EQ(tool->output(),
                  "ostrel: cannot use the run folder " + run().string() + ": ostrel.lock: " + c.says + "\n");
        EXPECT_TRUE(fs::is_symlink(run() / "ostrel.lock"));
        fs::remove(run() / "ostrel.lock");
    }
    EXPECT_FALSE(fs::exists(m_dir.path() / "made-through-the-link"));
    EXPECT_EQ(fileText(m_dir.path() / "elsewhere"), "a file\n");
}

// Settings that cannot be written do not stop Scan: it binds the panels it found, says that the
// settings could not be saved and why, and Start runs on them.
struct UnwritableSettings {
    const char* name;
    // The settings file, from the test's folder; what makes it unwritable.
    const char* file;
    std::function<void(const fs::path& file)> spoil;
    std::vector<std::string> options;
    // What cannot be done to which file ("{file}": the settings file).
    const char* says;
};

class OstrelUnwritableSettings : public OstrelFiles, public testing::WithParamInterface<UnwritableSettings> {};

TEST_P(OstrelUnwritableSettings, LeaveTheScannedPanelsBoundAndAreNamed) {
    const UnwritableSettings& c = GetParam();
    const fs::path file = m_dir.path() / c.file;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Options]\nEnable COM port status msgs=0\n";
    c.spoil(file);
    auto tool = startIn(run(), c.options, file);
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    std::string says = c.says;
    says.replace(says.find("{file}"), 6, file.string());
    EXPECT_NE(tool->output().find("#Scan: the settings could not be saved: " + says +
                                  " The panels keep their ports until the tool ends.\r\n"),
              std::string::npos)
        << tool->output();
    // On a full disk Start is refused for the run folder; elsewhere the bound chip is updated.
    if (c.options.empty()) {
        tool->writeInput("Start\n");
        EXPECT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
        EXPECT_EQ(tool->output().find("#No USB ports selected"), std::string::npos) << tool->output();
    }
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, OstrelUnwritableSettings,
    testing::Values(
        UnwritableSettings{"AReadOnlyFile", "ostrel.ini",
                           [](const fs::path& file) {
                               fs::permissions(file, fs::perms(0440), fs::perm_options::replace);
                           },
                           {}, "cannot write {file}: Access is denied."},
        UnwritableSettings{"AReadOnlyFolder", "conf/ostrel.ini",
                           [](const fs::path& file) {
                               fs::permissions(file.parent_path(), fs::perms(0555), fs::perm_options::replace);
                           },
                           {}, "cannot create {file}.tmp: Access is denied."},
        UnwritableSettings{"AFullDisk", "run/ostrel.ini", [](const fs::path&) {}, {"--sim-disk-room", "0"},
                           "cannot write {file}.tmp: There is not enough space on the disk."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The sample profile with its [OPERATIONS] given, on a world of `chips` ROM chips with fast
// timings; the tool is started, has scanned and bound a panel to each chip.
class OstrelOnChips : public OstrelProgram {
protected:
    // `lastFaults`: the faults of the last chip's port.
    std::unique_ptr<ChildProcess> startScanned(const std::string& operations, int chips = 1, int chipType = 8,
                                               const std::string& lastFaults = "") {
        std::ofstream(profile() / "player.ini")
            << "[PROFILE]\r\nVERSION=2\r\nPLAYER=SimUpdate\r\n[OPERATIONS]\r\n" << operations
            << "[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n[RomLoad]\r\nUCL_INSTALL_SECTION=Rom\r\n";
        const fs::path world = m_dir.path() / "world.ini";
        std::ofstream file(world);
        file << "[world]\ntimings=fast\n[hub1]\nports=" << chips << "\n";
        for (int port = 1; port <= chips; ++port)
            file << "[port1." << port << "]\nmodel=rom-bulk\nchip=" << chipType << "\n";
        if (!lastFaults.empty()) file << "faults=" << lastFaults << "\n";
        file.close();
        auto tool = start({"--display", "headless", "--world", world.string()});
        tool->writeInput("Scan\n?Completed\n");
        EXPECT_TRUE(tool->waitForOutput("No\n")) << tool->output();
        return tool;
    }
    fs::path profile() const { return m_dir.path() / "program" / "Profiles" / "SimUpdate"; }
    // A chip type 7 group needs its identity.
    void useGroupIdentity() { romLoadForType(7); }
    // Points the ROM load's list at the ROM of chip type `type` (the sample names type 8's).
    void romLoadForType(int type) {
        const fs::path ucl = profile() / "RomLoad" / "ucl.xml";
        std::string list = fileText(ucl);
        list.replace(list.find("pid=\"0108\""), 10, "pid=\"010" + std::to_string(type) + "\"");
        std::ofstream(ucl, std::ios::binary) << list;
    }
    // "length:crc32" of a profile's file, as the world's "state" tells what a chip holds.
    std::string imageOf(const std::string& file) const {
        const std::string bytes = fileText(profile() / file);
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x",
                      static_cast<unsigned>(sim::usb::crc32(
                          std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))));
        return std::to_string(bytes.size()) + ":" + crc;
    }
    // The world pipe's answer to "state": what each chip holds now.
    std::string worldState(ChildProcess& tool) {
        const auto said = tool.output().size();
        std::ofstream(m_dir.path() / "run" / "usb-world") << "state\n";
        if (!tool.waitForOutput("ostrel: usb-world: state ") || !tool.waitForOutput("\n")) return "<no answer>";
        const std::string out = tool.output().substr(said);
        const std::string line = out.substr(out.find("ostrel: usb-world: state "));
        return line.substr(0, line.find('\n') + 1);
    }
    // Ends the tool with a stop signal once idle; its exit status.
    int endIdle(ChildProcess& tool) {
        tool.signal(SIGTERM);
        return tool.wait();
    }
};

// The world's pipe answers "state" with what each chip was given, from the simulated chip itself:
// after the update a finished device that boots the profile's firmware, after the ROM load a
// ROM whose flash holds the profile's image, each told by its length and CRC-32.
TEST_F(OstrelOnChips, TheWorldTellsWhatEachChipEndedWith) {
    const struct {
        const char* name;
        const char* operations;
        const char* file;
        const char* state;
    } cases[] = {
        {"the update", "UTP_UPDATE=OsUpdate,30,1\r\nKT_UPDATE=RomLoad,60,0\r\n", "OsUpdate/firmware.bin",
         "1.1 1235:0001 transfers=263 firmware="},
        {"the ROM load", "UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", "RomLoad/image.nb0",
         "1.1 1234:0108 transfers="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = imageOf(c.file);
        auto tool = startScanned(c.operations);
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
        const std::string line = worldState(*tool);
        EXPECT_NE(line.find(c.state), std::string::npos) << line;
        EXPECT_NE(line.find((std::string(c.file).rfind("Os", 0) == 0 ? "firmware=" : "flash=") + image + "\n"),
                  std::string::npos)
            << line << " (the file is " << image << ")";
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForLog("**This run:")) << logText();
        EXPECT_EQ(endIdle(*tool), 0) << tool->output();
        fs::remove(m_dir.path() / "run" / "ostrel.log");
    }
}

// A Stop while the ROM load runs ends its list after the command under way: no later command
// runs behind a run already counted as stopped. (The flash is programmed twice here, so that the
// Stop lands in a command that is not the list's last.)
TEST_F(OstrelOnChips, AStoppedRomLoadRunsNoFurtherCommand) {
    const fs::path ucl = profile() / "RomLoad" / "ucl.xml";
    std::string list = fileText(ucl);
    const std::string program = "<CMD type=\"program\" file=\"image.nb0\" address=\"0\">Programming the flash</CMD>";
    ASSERT_NE(list.find(program), std::string::npos) << list;
    list.insert(list.find(program) + program.size(),
                "\n<CMD type=\"program\" file=\"image.nb0\" address=\"0\">Programming it again</CMD>");
    std::ofstream(ucl, std::ios::binary) << list;
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n");
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("#Programming the flash\r\n", std::chrono::seconds(60))) << tool->output();
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("**This run:\t0 successful, 1 failed")) << logText();
    // The list's last line comes once its command under way has ended.
    ASSERT_TRUE(waitForLog("Finished processing Rom <LIST/>")) << logText();
    const std::string log = logText();
    EXPECT_EQ(log.find("Programming it again"), std::string::npos) << log;
    EXPECT_EQ(occurrences(tool->output(), "Programming it again"), 0u) << tool->output();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// A profile whose only enabled operation is of a type the tool shows but never runs would pass
// every chip untouched: its Start is refused with the reason, no chip is counted, and
// "?Completed" stays "No".
TEST_F(OstrelOnChips, AProfileWithOnlyAnUpdateOperationIsRefused) {
    auto tool = startScanned("UPDATE=OsUpdate,30,1\r\nUTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,0\r\n");
    tool->writeInput("Start\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("FU-Start\n")) << tool->output();
    ASSERT_TRUE(waitForCount(*tool, "#No profile operations selected\r\n", 2)) << tool->output();
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    EXPECT_EQ(occurrences(tool->output(), "Operations Complete"), 0u) << tool->output();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
    EXPECT_EQ(occurrences(logText(), "No profile operations selected"), 2u) << logText();
    EXPECT_EQ(logText().find("**Successful Operations:\t1"), std::string::npos) << logText();
}

// The ROM load of a kernel file cut short: the file is loaded as given, the chip refuses to start
// it, and the run fails with the reason.
TEST_F(OstrelOnChips, ARomLoadOfAKernelCutShortFailsWithTheReason) {
    fs::resize_file(profile() / "RomLoad" / "kernel.bin", 30000);
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n");
    tool->writeInput("Start\n");
    EXPECT_TRUE(tool->waitForOutput("#Updater Error 0x6 (6) - The chip refused to start the image it was loaded with: "
                                    "the image failed the chip's check (it is cut short, or no image for this chip).\r\n",
                                    std::chrono::seconds(60)))
        << tool->output();
    // The list's last line comes once the panel has taken the result.
    EXPECT_TRUE(waitForLog("Panel A Finished processing Rom <LIST/> : FAIL code=6.")) << logText();
    EXPECT_EQ(occurrences(tool->output(), "Operations Complete"), 0u) << tool->output();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// The update and the ROM load together: the update finishes each chip, which the ROM load cannot
// serve; each panel ends with what was done, and every chip is counted once.
TEST_F(OstrelOnChips, AnUpdateAndARomLoadTogetherCountEveryChipOnce) {
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,1\r\nKT_UPDATE=RomLoad,60,1\r\n", 2);
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 2)) << tool->output();
    tool->writeInput("?Completed\nStart\n");
    ASSERT_TRUE(tool->waitForOutput("Yes\n")) << tool->output();
    ASSERT_TRUE(waitForLog("**Successful Operations:\t2\r\n**Failed Operations:\t0")) << logText();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// Under the ROM load a chip stays in its ROM when its run completes: another chip plugged into
// the port (or the same one, replugged) is loaded again.
TEST_F(OstrelOnChips, AChipRepluggedUnderTheRomLoadIsLoadedAgain) {
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n");
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 1)) << tool->output();
    std::ofstream(m_dir.path() / "run" / "usb-world") << "replug 1.1\n";
    ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 2)) << tool->output();
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("**Successful Operations:\t2\r\n**Failed Operations:\t0")) << logText();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// Chip type 7 chips start their images together: the group is the chips on the bus. One that left
// before Start is dropped from the group with a line, and the other is loaded without waiting for
// it.
TEST_F(OstrelOnChips, AGroupChipThatLeftDoesNotHoldTheOther) {
    useGroupIdentity();
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 2, 7);
    std::ofstream(m_dir.path() / "run" / "usb-world") << "unplug 1.2\n";
    ASSERT_TRUE(tool->waitForOutput("#No device connected.\r\n")) << tool->output();
    tool->writeInput("Start\n");
    EXPECT_TRUE(tool->waitForOutput("has left the bus: the group starts without it")) << tool->output();
    ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 1)) << tool->output();
    EXPECT_EQ(occurrences(tool->output(), "starting without"), 0u) << tool->output();
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("**Successful Operations:\t1\r\n")) << logText();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// A second stop signal ends the tool at once, even while a chip waits for its group (the other
// chip of the group never answers, so it never starts), and the run's summary is still written.
TEST_F(OstrelOnChips, ASecondStopSignalEndsAtOnceAndStillWritesTheSummary) {
    useGroupIdentity();
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 2, 7, "silent-from=1");
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("#Starting the RAM kernel\r\n")) << tool->output();
    tool->signal(SIGTERM);
    ASSERT_TRUE(tool->waitForOutput("Operation stopped by user.")) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 3) << tool->output();
    EXPECT_NE(logText().find("**Successful Operations:\t0\r\n**Failed Operations:\t"), std::string::npos) << logText();
}

// A command without a time-out of its own is logged with the seconds the tool waits for it: 30
// for each exchange with the chip (the update's erase, the ROM load's memory script), the time-out
// a find's wait has without one (19) for a find.
TEST_F(OstrelOnChips, ACommandWithoutATimeoutIsLoggedWithWhatItWaits) {
    const struct {
        const char* operations;
        const char* logged;
    } cases[] = {
        {"UTP_UPDATE=OsUpdate,30,1\r\nKT_UPDATE=RomLoad,60,0\r\n",
         "Panel A Start <CMD/> type=\"push\" body=\"erase\" file=\"\" timeout=\"30\""},
        {"UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n",
         "Panel A Start <CMD/> type=\"init\" body=\"\" file=\"meminit.xml\" timeout=\"30\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operations);
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = startScanned(c.operations);
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForLog("**This run:")) << logText();
        EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();
        EXPECT_EQ(endIdle(*tool), 0) << tool->output();
    }
}

// A chip's ROM seen as HID, replugged while its updater loads (at the chosen transfer the cable is
// pulled and pushed back in at once): the run fails for the chip that left, and the tool runs on.
// The chip that came back is in its ROM again, a chip plugged in after a failure: the list runs
// again and updates it. Each run is counted as its verdict says.
TEST_F(OstrelOnChips, ARomSeenAsHidRepluggedWhileItsUpdaterLoadsIsUpdatedOnceBack) {
    writeUpdateProfile(
        "Hid", "Load",
        "<UCL><CFG><STATE name=\"Recovery\" dev=\"ROM\"/><STATE name=\"Updater\" dev=\"UPD\"/>"
        "<DEV name=\"ROM\" vid=\"1234\" pid=\"0401\"/><DEV name=\"UPD\" vid=\"1234\" pid=\"0200\"/></CFG>"
        "<LIST name=\"Load\" desc=\"Loading\">"
        "<CMD type=\"boot\" body=\"Recovery\" file=\"updater.sb\" timeout=\"10\">Loading updater</CMD>"
        "<CMD type=\"jump\">Starting updater</CMD>"
        "<CMD type=\"find\" body=\"Updater\" timeout=\"10\">Waiting for updater</CMD></LIST></UCL>",
        {"updater.sb"});
    // The transfers after which the ROM owes an answer (a data report, then a command).
    for (const int transfer : {2, 4, 5}) {
        SCOPED_TRACE("replugged after transfer " + std::to_string(transfer));
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        std::ofstream(settings()) << "[Player Profile]\nPlayer Description=Hid\n";
        const fs::path world = m_dir.path() / "world.ini";
        std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-hid\n"
                                "faults=replug-at-transfer="
                             << transfer << "\n";
        auto tool = start({"--display", "headless", "--world", world.string()});
        tool->writeInput("Scan\nStart\n");
        ASSERT_TRUE(tool->waitForOutput("The device is not connected.\r\n", std::chrono::seconds(60)))
            << tool->output();
        ASSERT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForLog("**This run:\t1 successful, 1 failed")) << logText();
        EXPECT_EQ(endIdle(*tool), 0) << tool->output();
    }
}

// A HID ROM that never answers fails its boot command within the command's own timeout, not the
// tool's default wait of 30 s for such a chip.
TEST_F(OstrelOnChips, ASilentHidRomFailsWithinItsCommandsTimeout) {
    writeUpdateProfile(
        "Hid", "Load",
        "<UCL><CFG><STATE name=\"Recovery\" dev=\"ROM\"/><STATE name=\"Updater\" dev=\"UPD\"/>"
        "<DEV name=\"ROM\" vid=\"1234\" pid=\"0401\"/><DEV name=\"UPD\" vid=\"1234\" pid=\"0200\"/></CFG>"
        "<LIST name=\"Load\" desc=\"Loading\">"
        "<CMD type=\"boot\" body=\"Recovery\" file=\"updater.sb\" timeout=\"2\">Loading updater</CMD>"
        "<CMD type=\"jump\">Starting updater</CMD>"
        "<CMD type=\"find\" body=\"Updater\" timeout=\"10\">Waiting for updater</CMD></LIST></UCL>",
        {"updater.sb"});
    std::ofstream(settings()) << "[Player Profile]\nPlayer Description=Hid\n";
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-hid\n"
                            "faults=silent-from=1\n";
    auto tool = start({"--display", "headless", "--world", world.string()});
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    const auto started = std::chrono::steady_clock::now();
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("Finished processing Load <LIST/> : FAIL", std::chrono::seconds(60))) << logText();
    // Far below the default wait, however slow the machine: the command's 2 s bound the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << tool->output();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// A run stopped while its list runs (Start, then Start again) says "NG" on its result port, and
// the log counts its chip as failed.
TEST_F(OstrelProgram, AStoppedRunCountsItsChipAsFailed) {
    auto tool = startHoldingRun("[Options]\nEnable COM port status msgs=1\n");
    const int com = ::open((m_dir.path() / "run" / "COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(com, 0);
    tool->writeInput("Start\n");
    EXPECT_EQ(testsupport::readTerminal(com, 4), "NG\r\n");
    ::close(com);
    ASSERT_TRUE(waitForLog("**This run:\t0 successful, 1 failed")) << logText();
    EXPECT_NE(logText().find("**Successful Operations:\t0\r\n**Failed Operations:\t1"), std::string::npos)
        << logText();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// A chip no enabled operation of the profile updates waits on "Unrecognized device." through the
// run, whether it was there at Start or came while the run waited for a device, and whichever
// operation waited; stopped, its run says "NG" and the chip is counted failed, as its verdict says.
TEST_F(OstrelProgram, AStoppedRunOfAChipNoOperationServesCountsItAsFailed) {
    const fs::path player = m_dir.path() / "program" / "Profiles" / "SimUpdate" / "player.ini";
    const struct {
        const char* profile;
        std::string operations;
    } profiles[] = {
        {"the update", "UTP_UPDATE=OsUpdate,30,1\r\nKT_UPDATE=RomLoad,60,0\r\n"},
        {"the ROM load", "UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n"},
    };
    for (const auto& [profile, operations] : profiles) {
        for (const bool pluggedDuringRun : {false, true}) {
            SCOPED_TRACE(std::string(profile) +
                         (pluggedDuringRun ? ", plugged in while the run waits" : ", there at Start"));
            std::ofstream(player, std::ios::binary)
                << "[PROFILE]\r\nVERSION=2\r\nPLAYER=SimUpdate\r\n[OPERATIONS]\r\n" << operations
                << "[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n[RomLoad]\r\nUCL_INSTALL_SECTION=Rom\r\n";
            fs::remove(m_dir.path() / "run" / "ostrel.log");
            std::ofstream(settings()) << "[Options]\nEnable COM port status msgs=1\n";
            const fs::path world = m_dir.path() / "world.ini";
            std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-hid\n";
            auto tool = start({"--display", "headless", "--world", world.string()});
            // "FU-Scan" is said as the scan begins; the answer to the word after it comes once
            // the scan has bound the chip's port, which the unplug must come after.
            tool->writeInput("Scan\n?Completed\n");
            ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
            if (pluggedDuringRun) {
                std::ofstream(m_dir.path() / "run" / "usb-world") << "unplug 1.1\n";
                ASSERT_TRUE(tool->waitForOutput("#No device connected.\r\n")) << tool->output();
                tool->writeInput("Start\n");
                ASSERT_TRUE(tool->waitForOutput("#Please connect device.\r\n")) << tool->output();
                std::ofstream(m_dir.path() / "run" / "usb-world") << "plug 1.1\n";
            } else {
                tool->writeInput("Start\n");
            }
            ASSERT_TRUE(tool->waitForOutput("#Unrecognized device.\r\n")) << tool->output();
            const int com = ::open((m_dir.path() / "run" / "COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ASSERT_GE(com, 0);
            tool->writeInput("Start\n");
            EXPECT_EQ(testsupport::readTerminal(com, 4), "NG\r\n");
            ::close(com);
            ASSERT_TRUE(waitForLog("**This run:\t")) << logText();
            EXPECT_NE(logText().find("**This run:\t0 successful, 1 failed"), std::string::npos) << logText();
            tool->signal(SIGTERM);
            EXPECT_EQ(tool->wait(), 0) << tool->output();
        }
    }
}

// Two update operations in one profile: the second finds the chip the first finished. The chip is
// counted once, as updated; a Stop afterwards stops nothing.
TEST_F(OstrelOnChips, TwoUpdateOperationsCountTheirChipOnce) {
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,1\r\nUTP_UPDATE=OsUpdate,30,1\r\n");
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 1)) << tool->output();
    tool->writeInput("?Completed\nStart\n");
    ASSERT_TRUE(tool->waitForOutput("Yes\n")) << tool->output();
    ASSERT_TRUE(waitForLog("**This run:\t1 successful, 0 failed")) << logText();
    EXPECT_NE(logText().find("**Successful Operations:\t1\r\n**Failed Operations:\t0"), std::string::npos)
        << logText();
    EXPECT_EQ(logText().find("Operation stopped by user"), std::string::npos) << logText();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// A memory script that is no script (empty, cut short, garbled, random bytes) is refused when the
// profile is loaded, and, spoiled after the load, before the run touches a chip.
TEST_F(OstrelOnChips, ADamagedMemoryScriptIsRefusedAtLoadAndAtStart) {
    const fs::path script = profile() / "RomLoad" / "meminit.xml";
    const std::string pristine = fileText(script);
    std::string garbled = pristine;
    garbled.replace(garbled.find("addr=\"0x80000004\""), 17, "addr=\"0x8000#004\"");
    std::string random(600, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut short", pristine.substr(0, pristine.size() / 2)},
        {"cut after an entry", pristine.substr(0, pristine.find("/>") + 3)},
        {"garbled", garbled},
        {"random bytes", random},
    };
    const std::string refused = "Operation error: Can not use the file \"meminit.xml\" in ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        std::ofstream(script, std::ios::binary | std::ios::trunc) << c.bytes;
        {
            auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n");
            EXPECT_NE(tool->output().find(refused), std::string::npos) << tool->output();
            tool->writeInput("Start\n");
            ASSERT_TRUE(waitForCount(*tool, "#No profile operations selected\r\n", 2)) << tool->output();
            EXPECT_EQ(occurrences(tool->output(), "Initialising memory"), 0u) << tool->output();
            EXPECT_EQ(endIdle(*tool), 0) << tool->output();
        }
        std::ofstream(script, std::ios::binary | std::ios::trunc) << pristine;
        auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n");
        std::ofstream(script, std::ios::binary | std::ios::trunc) << c.bytes;
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput("(meminit.xml)\r\n", std::chrono::seconds(60))) << tool->output();
        // The list logs its end once the panel has taken its result.
        ASSERT_TRUE(waitForLog("Finished processing Rom <LIST/> : FAIL code=13.")) << logText();
        EXPECT_EQ(occurrences(tool->output(), "Operations Complete"), 0u) << tool->output();
        EXPECT_EQ(occurrences(tool->output(), "#Initialising memory"), 0u) << tool->output();
        EXPECT_EQ(endIdle(*tool), 0) << tool->output();
    }
}

// A chip pulled out at any step of the ROM load: the run ends saying the chip is not connected.
// (The first two transfers are the status query of the Start, before the list.)
TEST_F(OstrelOnChips, ARomLoadChipUnpluggedAtAnyStepSaysItIsNotConnected) {
    for (const int transfer : {3, 4, 20, 60, 200}) {
        SCOPED_TRACE("unplugged at transfer " + std::to_string(transfer));
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 1, 8,
                                 "unplug-at-transfer=" + std::to_string(transfer));
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput("#Updater Error ", std::chrono::seconds(60))) << tool->output();
        ASSERT_TRUE(waitForLog("Finished processing Rom <LIST/> : FAIL")) << logText();
        const std::string out = tool->output();
        const std::string line = out.substr(out.find("#Updater Error "));
        EXPECT_EQ(line.substr(0, line.find("\r\n")), "#Updater Error 0x48f (1167) - The device is not connected.")
            << out;
        EXPECT_EQ(endIdle(*tool), 0) << tool->output();
    }
}

// A ROM load that fails on what the chip answered (or did not) ends with the step and the answer:
// a refused memory write names the step and the status word; a wrong security word is the ROM's
// answer, never taken for a RAM kernel's; a chip that left before its list is not connected.
TEST_F(OstrelOnChips, ARomLoadFailureNamesTheStepAndWhatTheChipAnswered) {
    const struct {
        const char* name;
        const char* fault;
        const char* line;
    } cases[] = {
        {"a wrong status word", "status-word=0x1",
         "#Updater Error 0x6 (6) - The chip refused the step \"Initialising memory\": it answered the memory "
         "write at 0x80000000 with 0x00000001, where its ROM confirms a write with 0x128A8A12."},
        {"a wrong security word", "security-word=0x00001111",
         "#Updater Error 0xffff0000 (-65536) - The list waited for the BootStrap state; the device on the port is "
         "in the Unknown state. It answered the status request with 0x00001111, where its ROM gives its security "
         "mode (0x12343412 or 0x56787856)."},
        // The first two transfers are the status request of the Start.
        {"gone while asked for its state at Start", "unplug-at-transfer=1",
         "#Updater Error 0x48f (1167) - The device is not connected."},
        {"gone while answering its state at Start", "unplug-at-transfer=2",
         "#Updater Error 0x48f (1167) - The device is not connected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 1, 8, c.fault);
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput("#Updater Error ", std::chrono::seconds(60))) << tool->output();
        ASSERT_TRUE(waitForLog("Finished processing Rom <LIST/> : FAIL")) << logText();
        const std::string out = tool->output();
        const std::string line = out.substr(out.find("#Updater Error "));
        EXPECT_EQ(line.substr(0, line.find("\r\n")), c.line) << out;
        EXPECT_EQ(occurrences(out, "RamKernel"), 0u) << out;
        EXPECT_EQ(endIdle(*tool), 0) << tool->output();
    }
}

// An update that fails ends with the step that failed and what the chip answered (or that it
// left), as the ROM load's failures do: never the raw attributes of the list's command.
TEST_F(OstrelOnChips, AnUpdateFailureNamesTheStepAndWhatTheChipAnswered) {
    const struct {
        const char* name;
        const char* fault;
        const char* line;
    } cases[] = {
        {"a refused read-back", "exit=dump:-1",
         "#Operation is not completed.,the step \"Reading back\" failed: The device ended the command with "
         "result -1."},
        {"a refused erase", "exit=erase:1",
         "#the step \"Erasing\" failed: The device ended the command with result 1."},
        // The first transfer of the read-back.
        {"gone while reading back", "unplug-at-transfer=214",
         "#the step \"Reading back\" failed: The device is not connected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = startScanned("UTP_UPDATE=OsUpdate,30,1\r\n", 1, 8, c.fault);
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForLog("Finished processing Update <LIST/> : FAIL")) << logText();
        EXPECT_TRUE(tool->waitForOutput(std::string(c.line) + "\r\n")) << tool->output();
        EXPECT_EQ(tool->output().find("type=\""), std::string::npos) << tool->output();
        EXPECT_NE(logText().find(std::string("Panel A: ") + (c.line + 1)), std::string::npos) << logText();
        EXPECT_EQ(endIdle(*tool), 0) << tool->output();
    }
}

// A replug that lands while the chip is off the bus restarting (the restart's transfer is carried,
// then the cable is pulled and pushed back in) shows the bus what a chip that refused its firmware
// shows: it leaves and comes back in its ROM. The run ends as that one does, with one verdict, and
// the chip is run again at the next Start.
TEST_F(OstrelOnChips, AReplugWhileTheChipRestartsEndsAsAChipBackInItsRom) {
    // 263 is the restart of the sample update.
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,1\r\n", 1, 8, "replug-at-transfer=263");
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("#Wrong device found.,the step \"Waiting for the finished device\" failed: The "
                                    "list waited for the Finished state; the device on the port is in the BootStrap "
                                    "state.\r\n",
                                    std::chrono::seconds(60)))
        << tool->output();
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("**This run:\t0 successful, 1 failed")) << logText();
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("**This run:\t1 successful, 0 failed")) << logText();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// A chip whose updater left before a read-back began (the event thread let its transport go
// first; here a wait for the updater that the list lets fail lies between) is not connected,
// not a log that could not be written.
TEST_F(OstrelProgram, AReadBackOfAChipThatLeftSaysItIsNotConnected) {
    writeUpdateProfile(
        "Gone", "Update",
        "<UCL><CFG><STATE name=\"BootStrap\" dev=\"ROM\"/><STATE name=\"Updater\" dev=\"UPD\"/>"
        "<DEV name=\"ROM\" vid=\"1234\" pid=\"0108\"/><DEV name=\"UPD\" vid=\"1234\" pid=\"0200\"/></CFG>"
        "<LIST name=\"Update\" desc=\"Updating\">"
        "<CMD type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"10\">Loading updater</CMD>"
        "<CMD type=\"jump\">Starting updater</CMD>"
        "<CMD type=\"find\" body=\"Updater\" timeout=\"10\">Waiting for updater</CMD>"
        "<CMD type=\"push\" body=\"erase\" onError=\"ignore\">Erasing</CMD>"
        "<CMD type=\"find\" body=\"Updater\" timeout=\"1\" onError=\"ignore\">Waiting again</CMD>"
        "<CMD type=\"pull\" body=\"dump\" file=\"dump.bin\">Reading back</CMD></LIST></UCL>",
        {"updater.sb"});
    std::ofstream(settings()) << "[Player Profile]\nPlayer Description=Gone\n";
    const fs::path world = m_dir.path() / "world.ini";
    // The chip leaves at the erase, the first transfer after its updater's ROM load.
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n"
                            "faults=unplug-at-transfer=164\n";
    auto tool = start({"--display", "headless", "--world", world.string()});
    tool->writeInput("Scan\nStart\n");
    ASSERT_TRUE(waitForLog("Finished processing Update <LIST/> : FAIL")) << logText();
    EXPECT_TRUE(tool->waitForOutput("#the step \"Reading back\" failed: The device is not connected.\r\n"))
        << tool->output();
    EXPECT_EQ(tool->output().find("Failed to write log"), std::string::npos) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// A chip that answers its status request with a word its ROM never gives is told what it
// answered, not only the state the word made the tool take it for.
TEST_F(OstrelOnChips, AChipAnsweringAWrongSecurityWordIsToldWhatItAnswered) {
    const struct {
        const char* word;
        const char* says;
    } cases[] = {
        {"0x00001111", "answered the status request with 0x00001111"},
        {"0x11111111", "answered the status request with 0x11111111"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 1, 8,
                                 std::string("security-word=") + c.word);
        tool->writeInput("Start\n");
        EXPECT_TRUE(tool->waitForOutput(c.says, std::chrono::seconds(60))) << tool->output();
        tool->signal(SIGTERM);
        tool->signal(SIGTERM);
        tool->wait();
    }
}

// A chip of a type 7 group that waits for a member whose run failed says so while it waits.
TEST_F(OstrelOnChips, AGroupChipWaitingForAMemberThatFailedSaysWhy) {
    useGroupIdentity();
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 2, 7, "status-word=0x1");
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("#Updater Error ", std::chrono::seconds(60))) << tool->output();
    EXPECT_TRUE(tool->waitForOutput("to start together", std::chrono::seconds(20))) << tool->output();
    const std::string out = tool->output();
    EXPECT_NE(out.find("#Waiting for the chips of its group"), std::string::npos) << out;
    tool->signal(SIGTERM);
    tool->signal(SIGTERM);
    tool->wait();
}

// A reader of the result ports that reads only once the tool has begun to end (its ports' links
// are gone) still gets each panel's verdict: the tool waits a bounded while for its ports to
// drain.
TEST_F(OstrelOnChips, VerdictsOnTheResultPortsOutlastTheToolsEnd) {
    writeHoldProfile("[Options]\nEnable COM port status msgs=1\n");
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,1\r\n", 4);
    const fs::path run = m_dir.path() / "run";
    std::vector<int> ports;
    for (int n = 1; n <= 4; ++n) {
        ports.push_back(::open((run / ("COM" + std::to_string(n))).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        ASSERT_GE(ports.back(), 0);
    }
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForCount(*tool, "#Waiting for good\r\n", 4)) << tool->output();
    tool->signal(SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::exists(run / "COM4") && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(fs::exists(run / "COM4"));
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE("COM" + std::to_string(n + 1));
        EXPECT_EQ(testsupport::readTerminal(ports[static_cast<std::size_t>(n)], 4, 1000), "NG\r\n");
        ::close(ports[static_cast<std::size_t>(n)]);
    }
    EXPECT_EQ(tool->wait(), 3) << tool->output();
}


// A chip replugged at any step of the ROM load (the cable pulled and pushed back in at once, so
// the same device path comes back while the list still talks to the chip that left): the run
// ends saying the chip is not connected, the tool lives on, the chip that came back is loaded
// again, and each run is counted as its verdict says.
TEST_F(OstrelOnChips, ARomLoadChipRepluggedAtAnyStepIsLoadedAgainOnceBack) {
    // Memory initialisation, the kernel's load, its start, and the flash's two blocks.
    for (const int transfer : {10, 60, 120, 180, 260}) {
        SCOPED_TRACE("replugged after transfer " + std::to_string(transfer));
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 1, 8,
                                 "replug-at-transfer=" + std::to_string(transfer));
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
        EXPECT_NE(tool->output().find("The device is not connected.\r\n"), std::string::npos) << tool->output();
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForLog("**This run:\t1 successful, 1 failed")) << logText();
        EXPECT_EQ(endIdle(*tool), 0) << tool->output();
    }
}

// The ROM load, then an update whose lists know no chip the ROM load leaves: the panel ends with
// what the ROM load did, as when the update comes first, and the chip is counted once, as its
// verdict says.
TEST_F(OstrelOnChips, AnUpdateThatDoesNotKnowTheChipTheRomLoadLeftEndsWithTheRomLoad) {
    romLoadForType(6);
    std::ofstream(settings()) << "[Options]\nEnable COM port status msgs=1\n";
    auto tool = startScanned("KT_UPDATE=RomLoad,60,1\r\nUTP_UPDATE=OsUpdate,30,1\r\n", 1, 6);
    const int com = ::open((m_dir.path() / "run" / "COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(com, 0);
    tool->writeInput("Start\n");
    EXPECT_EQ(testsupport::readTerminal(com, 4, 30000), "OK\r\n") << tool->output();
    ::close(com);
    ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 1)) << tool->output();
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("**This run:\t1 successful, 0 failed")) << logText();
    EXPECT_EQ(logText().find("Operation stopped by user"), std::string::npos) << logText();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// A chip that already carries the final firmware when its run starts: "burned device" and OK on
// the result port, and counted once as a success, as its verdict says.
TEST_F(OstrelOnChips, AFinishedChipAtStartIsCountedAsItsVerdictSays) {
    std::ofstream(settings()) << "[Options]\nEnable COM port status msgs=1\n";
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,1\r\n");
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 1)) << tool->output();
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("**This run:\t1 successful, 0 failed")) << logText();
    const int com = ::open((m_dir.path() / "run" / "COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(com, 0);
    tool->writeInput("Start\n");
    EXPECT_EQ(testsupport::readTerminal(com, 4, 30000), "OK\r\n") << tool->output();
    ::close(com);
    ASSERT_TRUE(tool->waitForOutput("burned device")) << tool->output();
    tool->writeInput("Start\n");
    EXPECT_TRUE(waitForLog("**Successful Operations:\t2\r\n**Failed Operations:\t0")) << logText();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

}  // namespace

namespace {

// Profiles named as an operator names them: folders, lists' files and the profile itself in any
// script, files that begin with a byte-order mark, lines written with blanks around "=".
class OstrelNames : public OstrelProgram {
protected:
    OstrelNames() {
        std::ofstream(world()) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
        fs::copy(profiles() / "SimUpdate" / "OsUpdate", sample(), fs::copy_options::recursive);
    }
    fs::path profiles() const { return m_dir.path() / "program" / "Profiles"; }
    fs::path world() const { return m_dir.path() / "world.ini"; }
    // The sample profile's update operation, kept aside.
    fs::path sample() const { return m_dir.path() / "sample"; }

    // A copy of the sample profile's update as the profile `name`, its operation in the folder
    // `folder` and its firmware in the file `firmware`; `declaration` opens its command list, which
    // is written in UTF-8 unless `latin1` asks for the list in Windows-1252; `loading` is what the
    // list says while it loads the updater.
    void writeProfile(const std::string& name, const std::string& folder, const std::string& firmware,
                      const std::string& declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                      const std::string& loading = "Loading updater", bool latin1 = false) {
        const fs::path sample = this->sample();
        const fs::path operation = profiles() / name / folder;
        fs::create_directories(operation);
        fs::copy_file(sample / "updater.sb", operation / "updater.sb");
        fs::copy_file(sample / "firmware.bin", operation / firmware);
        std::string list = fileText(sample / "ucl.xml");
        list.replace(0, list.find('\n'), declaration);
        list.replace(list.find("file=\"firmware.bin\""), 19, "file=\"" + (latin1 ? toLatin1(firmware) : firmware) + "\"");
        list.replace(list.find(">Loading updater<"), 17, ">" + loading + "<");
        std::ofstream(operation / "ucl.xml", std::ios::binary) << list;
        std::ofstream(profiles() / name / "player.ini", std::ios::binary)
            << "[PROFILE]\r\nVERSION=2\r\nPLAYER=" << name << "\r\n[OPERATIONS]\r\nUTP_UPDATE=" << folder
            << ",30,1\r\n[" << folder << "]\r\nUCL_INSTALL_SECTION=Update\r\n";
    }
    // The text, UTF-8 with no character beyond U+00FF, in Windows-1252.
    static std::string toLatin1(const std::string& utf8) {
        std::string bytes;
        for (std::size_t at = 0; at < utf8.size(); ++at) {
            const auto byte = static_cast<unsigned char>(utf8[at]);
            if (byte < 0x80) {
                bytes += static_cast<char>(byte);
            } else {
                bytes += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++at]) & 0x3F));
            }
        }
        return bytes;
    }
    void useSettings(const std::string& text) { std::ofstream(settings(), std::ios::binary) << text; }

    // UTF-8 text (no character beyond U+FFFF) as UTF-16 or UTF-32 bytes in the byte order asked.
    static std::string wideBytes(const std::string& utf8, std::size_t width, bool bigEndian) {
        std::string bytes;
        for (std::size_t at = 0; at < utf8.size(); ++at) {
            auto point = static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[at]));
            if (point >= 0xE0) {
                point = ((point & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[at + 1]) & 0x3F) << 6) |
                        (static_cast<unsigned char>(utf8[at + 2]) & 0x3F);
                at += 2;
            } else if (point >= 0xC0) {
                point = ((point & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++at]) & 0x3F);
            }
            for (std::size_t i = 0; i < width; ++i) {
                const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
                bytes += static_cast<char>((point >> shift) & 0xFF);
            }
        }
        return bytes;
    }
    // Bytes of UTF-16 text with a little-endian byte-order mark back to UTF-8 (none when they are not).
    static std::optional<std::string> fromUtf16Little(const std::string& bytes) {
        if (bytes.rfind("\xFF\xFE", 0) != 0 || bytes.size() % 2 != 0) return std::nullopt;
        std::string utf8;
        for (std::size_t at = 2; at < bytes.size(); at += 2) {
            const auto unit = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
            if (unit < 0x80) {
                utf8 += static_cast<char>(unit);
            } else if (unit < 0x800) {
                utf8 += static_cast<char>(0xC0 | (unit >> 6));
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | (unit >> 12));
                utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            }
        }
        return utf8;
    }

    // Scans, starts and waits until the chip's list has completed; the tool's output.
    std::string runOnce() {
        auto tool = start({"--display", "headless", "--world", world().string()});
        tool->writeInput("Scan\nStart\n");
        EXPECT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
        return tool->output();
    }
};

// The profile the settings name runs, and is named again in the settings by its own bytes, start
// after start, beside a profile "Alpha" that the tool must never take in its place: whatever the
// script of the profile's folder, its operation's folder and the file its list names. A name that
// a settings line would not keep as it is (quotes at both ends, blanks at an end) is stored in
// double quotes, which the reader takes off again.
TEST_F(OstrelNames, ProfilesNamedInAnyScriptRunAndAreKeptAcrossStarts) {
    const struct {
        const char* profile;
        const char* folder;
        const char* firmware;
        const char* stored;
    } cases[] = {
        {"Линия3", "Обновление", "прошивка.bin", "Линия3"},
        {"Mise_à_jour", "Opération", "données.bin", "Mise_à_jour"},
        {"'Linie 3'", "Update", "firmware.bin", "\"'Linie 3'\""},
        {" Linie 4", "Update", "firmware.bin", "\" Linie 4\""},
    };
    writeProfile("Alpha", "OsUpdate", "firmware.bin", "<?xml version=\"1.0\"?>", "Loading Alpha");
    fs::remove_all(profiles() / "SimUpdate");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        writeProfile(c.profile, c.folder, c.firmware);
        useSettings(std::string("[Player Profile]\r\nPlayer Description=") + c.stored + "\r\n");
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            const std::string out = runOnce();
            EXPECT_EQ(out.find("Loading Alpha"), std::string::npos) << out;
            EXPECT_NE(out.find("#Writing firmware\r\n"), std::string::npos) << out;
            EXPECT_NE(settingsText().find(std::string("Player Description=") + c.stored + "\r\n"), std::string::npos)
                << settingsText();
        }
    }
}

// A command list read in the encoding it declares, UTF-8 when it declares none: the file it names
// is the file of that name in the operation's folder.
TEST_F(OstrelNames, ACommandListIsReadInTheEncodingItDeclares) {
    const struct {
        const char* what;
        const char* declaration;
        bool latin1;
    } cases[] = {
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", false},
        {"nothing declared", "<?xml version=\"1.0\"?>", false},
        {"a byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>", false},
        {"Windows-1252 declared", "<?xml version='1.0' encoding='Windows-1252'?>", true},
        {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>", true},
    };
    fs::remove_all(profiles() / "SimUpdate");
    useSettings("[Player Profile]\r\nPlayer Description=Zeitplan\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(profiles() / "Zeitplan");
        writeProfile("Zeitplan", "Aktualisierung", "Größe.bin", c.declaration, "Loading updater", c.latin1);
        const std::string out = runOnce();
        EXPECT_NE(out.find("#Writing firmware\r\n"), std::string::npos) << out;
    }
}

// A list in an encoding the tool does not read touches no chip, and the profile says why.
TEST_F(OstrelNames, AListInAnEncodingTheToolDoesNotReadIsRefused) {
    writeProfile("Zeitplan", "Aktualisierung", "firmware.bin", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>");
    useSettings("[Player Profile]\r\nPlayer Description=Zeitplan\r\n");
    auto tool = start({"--display", "headless", "--world", world().string()});
    EXPECT_TRUE(tool->waitForOutput("ucl.xml does not parse: it is written in the encoding \"KOI8-R\", which the "
                                    "tool does not read (UTF-8, UTF-16, UTF-32, Windows-1252, ISO-8859-1 or US-ASCII)\r\n"))
        << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// The profile the settings name is gone: the tool says so where a user looks, and which profile
// it took instead, at every start until another one is used.
TEST_F(OstrelNames, AProfileThatIsGoneIsNamedWithTheOneTakenInstead) {
    useSettings("[Player Profile]\r\nPlayer Description=Линия3\r\n");
    const std::string line = "The profile \"Линия3\" used last is not in " + profiles().string() +
                             " any more: the tool uses the profile \"SimUpdate\" instead.";
    auto tool = start();
    EXPECT_TRUE(tool->waitForOutput("#" + line + "\r\n")) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_NE(logText().find(line + "\r\n"), std::string::npos) << logText();
}

// A settings file, a player.ini and a world file that begin with a UTF-8 byte-order mark (as
// some editors save them) are read whole: the first section counts, and nothing is added twice.
TEST_F(OstrelNames, FilesThatBeginWithAByteOrderMarkAreReadWhole) {
    const std::string mark = "\xEF\xBB\xBF";
    useSettings(mark + "[Options]\r\nEnable COM port status msgs=1\r\nMaxUSBPorts=8\r\n");
    const fs::path ini = profiles() / "SimUpdate" / "player.ini";
    std::ofstream(ini, std::ios::binary) << mark + "[PROFILE]\r\nVERSION=2\r\nPLAYER=SimUpdate\r\n[OPERATIONS]\r\n"
                                                   "UTP_UPDATE=OsUpdate,30,1\r\n[OsUpdate]\r\n"
                                                   "UCL_INSTALL_SECTION=Update\r\n";
    std::ofstream world(this->world(), std::ios::binary);
    world << mark << "[world]\ntimings=fast\n[hub1]\nports=5\n";
    for (int port = 1; port <= 5; ++port) world << "[port1." << port << "]\nmodel=rom-bulk\n";
    world.close();
    auto tool = start({"--display", "headless", "--world", this->world().string()});
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    // Eight panels: every chip gets one.
    EXPECT_EQ(tool->output().find("gets no panel"), std::string::npos) << tool->output();
    const fs::path com5 = m_dir.path() / "run" / "COM5";
    for (int attempt = 0; attempt < 50 && !fs::is_symlink(com5); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::is_symlink(com5));
    tool->writeInput("Start\n");
    EXPECT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 5)) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    const std::string text = settingsText();
    EXPECT_EQ(text.rfind(mark + "[Options]\r\n", 0), 0u) << text;
    EXPECT_EQ(occurrences(text, "[Options]"), 1u) << text;
}

// An operation line written with blanks around its "=" and commas runs as the line without them.
// Files saved as UTF-16 with a byte-order mark (as the system the tool comes from reads them):
// the settings, naming the second profile, the profile's player.ini and the world file are read
// as such; Start runs the profile the settings name, with the panels they keep; the settings the
// tool then changes stay UTF-16, whole and readable.
TEST_F(OstrelNames, FilesInUtf16WithAMarkAreReadAndStayUtf16) {
    const std::string mark = "\xFF\xFE";
    writeProfile("Zeitplan", "Aktualisierung", "Größe.bin", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                 "Lade den Updater");
    const fs::path ini = profiles() / "Zeitplan" / "player.ini";
    const std::string written = fileText(ini);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << mark + wideBytes(written, 2, false);
    useSettings(mark + wideBytes("[Options]\r\nMaxUSBPorts=8\r\n[Player Profile]\r\n"
                                 "Player Description=Zeitplan\r\n",
                                 2, false));
    std::string world = "[world]\ntimings=fast\n[hub1]\nports=5\n";
    for (int port = 1; port <= 5; ++port) world += "[port1." + std::to_string(port) + "]\nmodel=rom-bulk\n";
    std::ofstream(this->world(), std::ios::binary | std::ios::trunc) << mark + wideBytes(world, 2, false);
    auto tool = start({"--display", "headless", "--world", this->world().string()});
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    // Eight panels: every chip gets one.
    EXPECT_EQ(tool->output().find("gets no panel"), std::string::npos) << tool->output();
    tool->writeInput("Start\n");
    EXPECT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 5)) << tool->output();
    EXPECT_EQ(occurrences(tool->output(), "#Lade den Updater\r\n"), 5u) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_EQ(tool->output().find("is not a settings file"), std::string::npos) << tool->output();
    const auto text = fromUtf16Little(settingsText());
    ASSERT_TRUE(text) << settingsText();
    EXPECT_EQ(text->rfind("[Options]\r\nMaxUSBPorts=8\r\n", 0), 0u) << *text;
    EXPECT_EQ(occurrences(*text, "[Options]"), 1u) << *text;
    EXPECT_NE(text->find("Player Description=Zeitplan\r\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("[Panel E]\r\nHub Name="), std::string::npos) << *text;
}

// A settings file an older copy wrote in Windows-1252 names the profile "Größe" with the bytes
// that code page gives it: that profile runs, and none is said to be gone.
TEST_F(OstrelNames, AProfileAnOlderSettingsFileNamesInWindows1252Runs) {
    writeProfile("Größe", "Aktualisierung", "firmware.bin", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                 "Lade den Updater");
    useSettings("[Player Profile]\r\nPlayer Description=" + toLatin1("Größe") + "\r\n");
    const std::string out = runOnce();
    EXPECT_NE(out.find("#Lade den Updater\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("used last"), std::string::npos) << out;
}

// A command list in UTF-16 without a mark (its first character "<" two bytes wide) or in UTF-32,
// with a mark or without, is read in that encoding.
TEST_F(OstrelNames, ACommandListInUtf16WithoutAMarkOrInUtf32IsRead) {
    const struct {
        const char* what;
        std::string mark;
        std::size_t width;
        bool bigEndian;
    } cases[] = {
        {"UTF-16 without a mark, little end first", "", 2, false},
        {"UTF-16 without a mark, big end first", "", 2, true},
        {"UTF-32 with a mark, little end first", std::string("\xFF\xFE\0\0", 4), 4, false},
        {"UTF-32 without a mark, big end first", "", 4, true},
    };
    fs::remove_all(profiles() / "SimUpdate");
    useSettings("[Player Profile]\r\nPlayer Description=Zeitplan\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(profiles() / "Zeitplan");
        writeProfile("Zeitplan", "Aktualisierung", "Größe.bin", "<?xml version=\"1.0\"?>", "Lade den Updater");
        const fs::path ucl = profiles() / "Zeitplan" / "Aktualisierung" / "ucl.xml";
        const std::string list = fileText(ucl);
        std::ofstream(ucl, std::ios::binary | std::ios::trunc) << c.mark + wideBytes(list, c.width, c.bigEndian);
        const std::string out = runOnce();
        EXPECT_NE(out.find("#Lade den Updater\r\n"), std::string::npos) << out;
        EXPECT_NE(out.find("#Writing firmware\r\n"), std::string::npos) << out;
    }
}

// A command list that says it is UTF-8 and holds a byte that is none (a name written in
// Windows-1252) would show its texts garbled: it is refused with the line of that byte.
TEST_F(OstrelNames, AListDeclaredUtf8HoldingOtherBytesIsRefusedWithItsLine) {
    writeProfile("Zeitplan", "Aktualisierung", "firmware.bin", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                 toLatin1("Lade die Größe"));
    useSettings("[Player Profile]\r\nPlayer Description=Zeitplan\r\n");
    auto tool = start({"--display", "headless", "--world", world().string()});
    EXPECT_TRUE(tool->waitForOutput("ucl.xml does not parse: line 12: the byte 0xF6, which is no UTF-8, in a file "
                                    "declared \"UTF-8\"\r\n"))
        << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

TEST_F(OstrelNames, BlanksAroundTheSignsOfAnOperationLineAreTrimmed) {
    std::ofstream(profiles() / "SimUpdate" / "player.ini", std::ios::binary)
        << "[PROFILE]\r\nVERSION=2\r\n[OPERATIONS]\r\nUTP_UPDATE = OsUpdate , 30 , 0\r\n"
           "KT_UPDATE = RomLoad , 60 , 1\r\n[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n[RomLoad]\r\n"
           "UCL_INSTALL_SECTION = Rom\r\n";
    const std::string out = runOnce();
    EXPECT_EQ(out.find("Operation is not supported"), std::string::npos) << out;
    EXPECT_NE(out.find("#Loading the RAM kernel"), std::string::npos) << out;
    EXPECT_EQ(out.find("#Loading updater"), std::string::npos) << out;
}

}  // namespace

namespace {

// With several root hubs and a chain, the tool numbers each hub as the world file does: what Scan
// and the panels' titles call "Hub 2" is [hub2], and `replug 3.2` taken from a title moves the chip
// the title names.
TEST_F(OstrelProgram, HubsAreNumberedAsTheWorldFileNumbersThem) {
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=2\n[hub2]\nports=2\n[hub3]\nports=2\nparent=1:2\n"
                            "[port1.1]\nmodel=rom-bulk\n[port2.1]\nmodel=finished\n[port3.1]\nmodel=recovery\n"
                            "[port3.2]\nmodel=rom-bulk\n";
    auto tool = start({"--display", "headless", "--world", world.string()});
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    const std::string out = tool->output();
    EXPECT_NE(out.find("#Scan: Hub 2, Port 1 (Finished Device) is no chip in its ROM or recovery mode"), std::string::npos)
        << out;
    EXPECT_NE(out.find("#Scan: Hub 3, Port 1 ("), std::string::npos) << out;
    EXPECT_NE(out.find("is in recovery mode behind the recovery driver"), std::string::npos) << out;
    EXPECT_EQ(out.find("#Scan: Hub 3, Port 1 (Finished Device)"), std::string::npos) << out;
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 2)) << tool->output();
    std::ofstream(m_dir.path() / "run" / "usb-world") << "replug 3.2\n";
    ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 3)) << tool->output();
    tool->writeInput("Start\n");
    EXPECT_TRUE(waitForLog("**Successful Operations:\t3\r\n")) << logText();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

}  // namespace

namespace {

using testsupport::XHands;

// The tool's window on an X server of the test's own, driven from outside as a user drives it:
// keys and clicks as real input, and the close request a window manager sends. With no window
// manager the windows stand at the screen's top left and the hands give the keyboard focus.
class OstrelWindow : public OstrelProgram {
protected:
    static constexpr const char* frameTitle = "Ostrel";
    static constexpr const char* sheetTitle = "Ostrel - Configuration";

    void SetUp() override {
        ASSERT_TRUE(m_display.running());
        m_hands.emplace(m_display.name());
    }

    // The tool with a window on a world of `chips` ROM chips, shown.
    std::unique_ptr<ChildProcess> startShown(int chips = 1) {
        const fs::path world = m_dir.path() / "world.ini";
        std::ofstream file(world);
        file << "[world]\ntimings=fast\n[hub1]\nports=" << chips << "\n";
        for (int port = 1; port <= chips; ++port) file << "[port1." << port << "]\nmodel=rom-bulk\n";
        file.close();
        setenv("DISPLAY", m_display.name().c_str(), 1);
        // The toolkit keeps memory for the life of the process: no leak report for the tool.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        auto tool = start({"--display", "window", "--world", world.string()});
        unsetenv("DISPLAY");
        tool->writeInput("Show\n");
        EXPECT_TRUE(tool->waitForOutput("FU-Show\n")) << tool->output();
        m_frame = m_hands->waitForWindows(frameTitle, 1);
        EXPECT_TRUE(m_frame) << "the main window did not show";
        return tool;
    }

    // "&Options"/"&Configuration..." from the keyboard: the sheet, or nothing when it did not show.
    std::optional<XHands::TopWindow> openSheet() {
        if (!m_frame) return std::nullopt;
        m_hands->focus(*m_frame);
        m_hands->key("o", {"Alt_L"});
        m_hands->key("c");
        return m_hands->waitForWindows(sheetTitle, 1);
    }

    // OK and Cancel stand either side of the sheet's middle, at its foot.
    void clickOk(const XHands::TopWindow& sheet) {
        m_hands->click(sheet.x + sheet.width / 2 - 40, sheet.y + sheet.height - 24);
    }
    void clickCancel(const XHands::TopWindow& sheet) {
        m_hands->click(sheet.x + sheet.width / 2 + 40, sheet.y + sheet.height - 24);
    }

    // The sheet's page `index` (0 Profiles, 1 USB Ports, 2 General), from the keyboard; the focus
    // is then on the page's tab.
    void turnTo(const XHands::TopWindow& sheet, int index) {
        m_hands->focus(sheet);
        for (int page = 0; page < index; ++page) m_hands->key("Next", {"Control_L"});
    }

    // Everything the window thread was given before is done: it carries out "Hide" before "Show"
    // is answered.
    void windowSettled(ChildProcess& tool) {
        const std::size_t shown = occurrences(tool.output(), "FU-Show\n");
        tool.writeInput("Hide\nShow\n");
        EXPECT_TRUE(waitForCount(tool, "FU-Show\n", shown + 1)) << tool.output();
    }

    fs::path profileFile() const { return m_dir.path() / "program" / "Profiles" / "SimUpdate" / "player.ini"; }

    // On the Profiles page: the ROM load's row (the second) enabled or disabled from the keyboard.
    void toggleRomLoad(const XHands::TopWindow& sheet) {
        m_hands->focus(sheet);
        for (const char* key : {"Tab", "Tab", "Down", "Down", "space"}) m_hands->key(key);
    }

    // On the USB Ports page, the maximum's list moved by `key` (Home: 4, End: 16), then Cancel;
    // false when the sheet did not show or did not close.
    bool maximumCancelled(const char* key) {
        const auto sheet = openSheet();
        if (!sheet) return false;
        turnTo(*sheet, 1);
        for (const char* step : {"Tab", "Tab", key}) m_hands->key(step);
        clickCancel(*sheet);
        return m_hands->waitForFewer(sheetTitle, 1);
    }

    // The box beside the main window answered with its default button (Return), and gone.
    void answerBox(const XHands::TopWindow& box) {
        m_hands->focus(box);
        m_hands->key("Return");
        EXPECT_TRUE(m_hands->waitForFewer(frameTitle, 2)) << "the box stayed";
    }

    // A stop signal ends the idle tool with status 0.
    static void endIdle(ChildProcess& tool) {
        tool.signal(SIGTERM);
        EXPECT_EQ(tool.wait(), 0) << tool.output();
    }

    testsupport::XvfbDisplay m_display{1280, 1024};
    std::optional<XHands> m_hands;
    std::optional<XHands::TopWindow> m_frame;
};

// A stop signal while the configuration sheet is open ends the tool as one while idle does: the
// sheet is closed as cancelled, and the tool ends with status 0.
TEST_F(OstrelWindow, AStopSignalWithTheSheetOpenEndsTheTool) {
    for (int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(stop));
        auto tool = startShown();
        ASSERT_TRUE(openSheet()) << "the configuration sheet did not show";
        tool->signal(stop);
        EXPECT_EQ(tool->wait(std::chrono::seconds(30)), std::optional<int>(0)) << tool->output();
    }
}

// A stop signal while the window says "Please press <Stop> …" (a close refused during a run)
// stops the run and ends the tool with the status of a run cut short, the run counted in the log.
TEST_F(OstrelWindow, AStopSignalWhileTheCloseIsRefusedEndsTheTool) {
    writeHoldProfile();
    auto tool = startShown();
    tool->writeInput("Scan\nStart\n");
    ASSERT_TRUE(tool->waitForOutput("#Waiting for good\r\n", std::chrono::seconds(30))) << tool->output();
    m_hands->requestClose(*m_frame);
    ASSERT_TRUE(m_hands->waitForWindows(frameTitle, 2)) << "the refusal did not show";
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(std::chrono::seconds(30)), std::optional<int>(3)) << tool->output();
    EXPECT_NE(logText().find("**This run:\t0 successful, 1 failed"), std::string::npos) << logText();
}

// Cancel on the USB Ports page applies nothing: a maximum raised and cancelled leaves four
// panels, which Scan says when it finds a fifth chip.
TEST_F(OstrelWindow, CancelOnTheUsbPortsPageKeepsTheMaximum) {
    auto tool = startShown(5);
    ASSERT_TRUE(maximumCancelled("End"));  // 16 panels chosen, then Cancel
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    EXPECT_NE(tool->output().find("#Scan: Hub 1, Port 5 (ROM Boot Loader) gets no panel: the tool shows 4 panels"),
              std::string::npos)
        << tool->output();
    endIdle(*tool);
}

// A maximum lowered on the USB Ports page and cancelled keeps the panels bound: Start runs them.
TEST_F(OstrelWindow, CancelOnTheUsbPortsPageKeepsThePanelsBound) {
    std::ofstream(settings()) << "[Options]\nMaxUSBPorts=8\n";
    auto tool = startShown(2);
    tool->writeInput("Scan\n");
    ASSERT_TRUE(waitForCount(*tool, "#ROM Boot Loader\r\n", 2)) << tool->output();
    ASSERT_TRUE(maximumCancelled("Home"));  // 4 panels chosen, then Cancel
    tool->writeInput("Start\n");
    EXPECT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 2)) << tool->output();
    EXPECT_EQ(tool->output().find("#No USB ports selected"), std::string::npos) << tool->output();
    tool->writeInput("Start\n");
    EXPECT_TRUE(waitForLog("**This run:\t2 successful, 0 failed")) << logText();
    endIdle(*tool);
}

// A check box changed on the General page and cancelled is shown as the settings hold it at the
// next showing, and that showing's OK writes it so.
TEST_F(OstrelWindow, CancelOnTheGeneralPageKeepsTheSettings) {
    auto tool = startShown();
    auto sheet = openSheet();
    ASSERT_TRUE(sheet) << "the configuration sheet did not show";
    turnTo(*sheet, 2);
    for (const char* key : {"Tab", "Tab", "Tab", "space"}) m_hands->key(key);  // "Enable COM port status messages"
    clickCancel(*sheet);
    ASSERT_TRUE(m_hands->waitForFewer(sheetTitle, 1));
    sheet = openSheet();
    ASSERT_TRUE(sheet) << "the configuration sheet did not show again";
    turnTo(*sheet, 2);
    clickOk(*sheet);
    ASSERT_TRUE(m_hands->waitForFewer(sheetTitle, 1));
    windowSettled(*tool);
    EXPECT_NE(settingsText().find("Enable COM port status msgs=0"), std::string::npos) << settingsText();
    endIdle(*tool);
}

// Scan while the configuration sheet is open is refused as Start is, with the reason: its USB
// Ports page shows the panels' ports.
TEST_F(OstrelWindow, ScanWhileTheSheetIsOpenIsRefused) {
    auto tool = startShown();
    const auto sheet = openSheet();
    ASSERT_TRUE(sheet) << "the configuration sheet did not show";
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    EXPECT_NE(tool->output().find(
                  "FU-Scan\n#Scan: the configuration sheet is open: close it first (OK or Cancel), then Scan.\r\n"),
              std::string::npos)
        << tool->output();
    EXPECT_EQ(tool->output().find("#ROM Boot Loader"), std::string::npos) << tool->output();
    clickCancel(*sheet);
    ASSERT_TRUE(m_hands->waitForFewer(sheetTitle, 1));
    tool->writeInput("Scan\n");
    EXPECT_TRUE(tool->waitForOutput("#ROM Boot Loader\r\n")) << tool->output();
    endIdle(*tool);
}

// A player.ini that cannot be written: OK tells the operator so (a box in the window, standard
// output and the log), and the profile stays as the file holds it.
TEST_F(OstrelWindow, AProfileFileThatCannotBeWrittenIsToldOnOk) {
    const std::string before = fileText(profileFile());
    const ImmutableFile locked(profileFile());
    if (!locked.set()) GTEST_SKIP() << "this process may not make a file immutable";
    auto tool = startShown();
    const auto sheet = openSheet();
    ASSERT_TRUE(sheet) << "the configuration sheet did not show";
    toggleRomLoad(*sheet);
    clickOk(*sheet);
    const std::string told = "#Can not write to file: " + profileFile().string() + ". (cannot write " +
                             profileFile().string() +
                             ": Access is denied.) The profile \"SimUpdate\" stays as the file holds it.\r\n";
    EXPECT_TRUE(tool->waitForOutput(told)) << tool->output();
    const auto box = m_hands->waitForWindows(frameTitle, 2);
    ASSERT_TRUE(box) << "no box told of the file";
    // Its lines are broken: a box as wide as the screen has its text cut at the screen's edge.
    EXPECT_LT(box->width, 1280) << box->x << "," << box->y << " " << box->width << "x" << box->height;
    answerBox(*box);
    EXPECT_TRUE(waitForLog(told.substr(1))) << logText();
    EXPECT_EQ(fileText(profileFile()), before);
    endIdle(*tool);
}

// A write-protected player.ini: its operations can be changed, and OK asks before it writes over
// the protection; "Yes" writes the change.
TEST_F(OstrelWindow, AWriteProtectedProfileFileIsWrittenAfterTheQuestion) {
    fs::permissions(profileFile(), fs::perms(0444), fs::perm_options::replace);
    auto tool = startShown();
    const auto sheet = openSheet();
    ASSERT_TRUE(sheet) << "the configuration sheet did not show";
    toggleRomLoad(*sheet);
    clickOk(*sheet);
    const auto question = m_hands->waitForWindows(frameTitle, 2);
    ASSERT_TRUE(question) << "the question did not come";
    answerBox(*question);  // "Yes", the box's default
    windowSettled(*tool);
    EXPECT_NE(fileText(profileFile()).find("KT_UPDATE=RomLoad,60,1"), std::string::npos) << fileText(profileFile());
    endIdle(*tool);
}

// Another copy of the tool (or an editor) moved the operations' lines after this copy read the
// profile: this copy's OK does not write its old view over them, and says why.
TEST_F(OstrelWindow, AProfileFileChangedSinceItWasReadIsNotWrittenOver) {
    auto tool = startShown();
    const auto sheet = openSheet();
    ASSERT_TRUE(sheet) << "the configuration sheet did not show";
    std::string moved = fileText(profileFile());
    const std::string update = "UTP_UPDATE=OsUpdate,30,1\n";
    const std::string romLoad = "KT_UPDATE=RomLoad,60,0\n";
    ASSERT_NE(moved.find(update + romLoad), std::string::npos) << moved;
    moved.replace(moved.find(update + romLoad), update.size() + romLoad.size(), romLoad + update);
    std::ofstream(profileFile(), std::ios::binary) << moved;
    toggleRomLoad(*sheet);
    clickOk(*sheet);
    EXPECT_TRUE(tool->waitForOutput("#" + profileFile().string() +
                                    " changed since the configuration sheet read it (another copy of the tool or an "
                                    "editor wrote it): the change made on the \"Profiles\" page is not written over "
                                    "it. The profile \"SimUpdate\" stays as the file holds it.\r\n"))
        << tool->output();
    const auto box = m_hands->waitForWindows(frameTitle, 2);
    ASSERT_TRUE(box) << "no box told of the file";
    answerBox(*box);
    windowSettled(*tool);
    EXPECT_EQ(fileText(profileFile()), moved);
    endIdle(*tool);
}

}  // namespace
