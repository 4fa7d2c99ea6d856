#pragma once

// The fixture of the tests that drive the tool program as another program drives it: words on its
// standard input, answers and status lines on its standard output. Each test runs in a folder of
// its own, with its own program folder (the sample profiles), settings file and current directory.


#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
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
#include "testsupport/MachineLimits.h"
#include "testsupport/TempDir.h"
#include "testsupport/Terminal.h"
#include "testsupport/XHands.h"
#include "testsupport/XvfbDisplay.h"

namespace ostreltest {

namespace fs = std::filesystem;
using testsupport::ChildProcess;

inline std::size_t occurrences(const std::string& text, const std::string& part) {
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

// The value of `key` in the settings section `section` of an INI text, or "<none>".
inline std::string iniValue(const std::string& text, const std::string& section, const std::string& key) {
    const auto start = text.find("[" + section + "]");
    if (start == std::string::npos) return "<none>";
    const auto end = text.find("\n[", start);
    const auto at = text.find("\n" + key + "=", start);
    if (at == std::string::npos || at > end) return "<none>";
    const auto value = at + key.size() + 2;
    return text.substr(value, text.find_first_of("\r\n", value) - value);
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

}  // namespace ostreltest
