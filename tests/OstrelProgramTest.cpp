// The tool program as another program drives it: words on its standard input, answers and
// status lines on its standard output.

#include <sys/stat.h>

#include "tests/OstrelProgramFixture.h"

using namespace ostreltest;

namespace {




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

// Values a hand edit left that the tool cannot take are each named at start, on standard output
// and in the event log: a port number that is none is dropped (its panel left unassigned), a
// repeated section or key counts only at its first showing, a binding to a panel beyond the
// panels shown is not used. Blanks around a number are what an editor leaves: it is read.
TEST_F(OstrelProgram, HandEditedValuesTheToolCannotTakeAreNamedAtStart) {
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
        ASSERT_NE(hub, "<none>") << settingsText();
    }
    const std::string panelA = "[Panel A]\r\nHub Name=" + hub + "\r\nHub Index=";
    const struct {
        const char* name;
        std::string settings;
        std::string said;  // empty: nothing
        std::string panelAIndex;
    } cases[] = {
        {"a word", panelA + "abc\r\n",
         "Panel A: the saved binding to port abc is dropped: Hub Index=abc in the settings file is no port number.",
         "-1"},
        {"beyond 32 bits", panelA + "4294967297\r\n",
         "Panel A: the saved binding to port 4294967297 is dropped: Hub Index=4294967297 in the settings file is no "
         "port number.",
         "-1"},
        {"a letter after the digits", panelA + "1x\r\n",
         "Panel A: the saved binding to port 1x is dropped: Hub Index=1x in the settings file is no port number.",
         "-1"},
        {"blanks around the number", panelA + " 1 \r\n", "", "1"},
        {"a section twice", panelA + "1\r\n" + panelA + "2\r\n",
         "The settings file has [Panel A] more than once: the tool reads the first and ignores the others.", "1"},
        {"a key twice", "[Options]\r\nMaxUSBPorts=8\r\nMaxUSBPorts=16\r\n",
         "The settings file has MaxUSBPorts more than once in [Options]: the tool reads the first and ignores the "
         "others.",
         "-1"},
        {"a panel beyond the panels shown", "[Panel E]\r\nHub Name=" + hub + "\r\nHub Index=2\r\n",
         "Panel E: the saved binding to Hub 1, Port 2 is not used: the tool shows 4 panels (\"Maximum USB ports "
         "enabled\" on the USB Ports page, MaxUSBPorts in the settings file).",
         "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(settings(), std::ios::binary) << "[Player Profile]\r\nPlayer Description=SimUpdate\r\n"
                                                    << c.settings;
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = start({"--display", "headless", "--world", world.string()});
        tool->writeInput("?Completed\n");
        ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(std::chrono::seconds(30)), std::optional<int>(0)) << tool->output();
        const std::string out = tool->output();
        if (c.said.empty()) {
            EXPECT_EQ(out.find("#Panel A: the saved binding"), std::string::npos) << out;
        } else {
            EXPECT_EQ(occurrences(out, "#" + c.said + "\r\n"), 1u) << out;
            EXPECT_EQ(occurrences(logText(), c.said + "\r\n"), 1u) << logText();
        }
        EXPECT_EQ(iniValue(settingsText(), "Panel A", "Hub Index"), c.panelAIndex) << settingsText();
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

// A settings file that is no regular file, nor a link to one, is refused at once as a folder is:
// a named pipe would hold the start for ever, a device would take or give the settings in silence.
TEST_F(OstrelProgram, RefusesASettingsFileThatIsNoRegularFile) {
    const fs::path pipe = m_dir.path() / "pipe.ini";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const fs::path pipeLink = m_dir.path() / "pipe-link.ini";
    fs::create_symlink(pipe, pipeLink);
    const fs::path deviceLink = m_dir.path() / "null.ini";
    fs::create_symlink("/dev/null", deviceLink);
    const struct {
        fs::path file;
        std::string why;
    } cases[] = {
        {pipe, "it is a named pipe, not a regular file"},
        {pipeLink, "it links to " + pipe.string() + ", a named pipe, not a regular file"},
        {deviceLink, "it links to /dev/null, a device, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        const auto tool = startWith({"--display", "headless", "--settings", c.file.string()});
        EXPECT_EQ(tool->wait(std::chrono::seconds(30)), std::optional<int>(2)) << "the tool did not end";
        EXPECT_EQ(tool->output(), "ostrel: cannot use the settings file " + c.file.string() + ": " + c.why + "\n");
    }
}

// A settings file kept as a link (to a file in another folder, named whole or from the link's
// folder, or through a second link) stays a link: the tool's writes land in the file it links to.
TEST_F(OstrelProgram, ALinkedSettingsFileStaysALinkAndItsTargetHoldsTheSettings) {
    const fs::path kept = m_dir.path() / "kept";
    fs::create_directory(kept);
    const fs::path second = m_dir.path() / "second-link.ini";
    fs::create_symlink(kept / "linked.ini", second);
    const struct {
        const char* name;
        fs::path linkTo;
        fs::path target;
    } cases[] = {
        {"a link to a file named whole", kept / "whole.ini", kept / "whole.ini"},
        {"a link named from its folder", "kept/relative.ini", kept / "relative.ini"},
        {"a link to a link", second, kept / "linked.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(c.target) << "[Options]\nEnable COM port status msgs=0\n";
        fs::remove(settings());
        fs::create_symlink(c.linkTo, settings());
        auto tool = start();
        tool->writeInput("Scan\n?Completed\n");
        ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(std::chrono::seconds(30)), std::optional<int>(0)) << tool->output();
        ASSERT_TRUE(fs::is_symlink(settings())) << "the link was replaced";
        EXPECT_EQ(fs::read_symlink(settings()), c.linkTo);
        const std::string text = fileText(c.target);
        EXPECT_EQ(iniValue(text, "Panel D", "Hub Index"), "4") << text;
        EXPECT_NE(text.find("Enable COM port status msgs=0"), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::is_symlink(second));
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

// One copy runs per settings file, whatever name it is given by: a second copy given a link to the
// first copy's settings file, a chain of links or a path through another folder gives way.
TEST_F(OstrelProgram, ASecondCopyOnAnotherNameOfTheSettingsFileGivesWay) {
    fs::create_directories(m_dir.path() / "real");
    fs::create_symlink("real/final.ini", m_dir.path() / "mid.ini");
    fs::create_symlink("mid.ini", m_dir.path() / "top.ini");
    auto first = std::make_unique<ChildProcess>(
        OSTREL_BINARY, std::vector<std::string>{"--display", "headless", "--settings", (m_dir.path() / "top.ini").string()},
        ChildProcess::Setup{m_dir.path() / "run", true});
    first->writeInput("?Completed\n");
    ASSERT_TRUE(first->waitForOutput("No\n")) << first->output();
    for (const fs::path& other : {m_dir.path() / "real" / "final.ini", m_dir.path() / "mid.ini",
                                  m_dir.path() / "real" / ".." / "top.ini"}) {
        SCOPED_TRACE(other.string());
        auto second = startWith({"--display", "headless", "--settings", other.string()});
        const auto status = second->wait(std::chrono::seconds(20));
        if (!status) second->signal(SIGTERM);
        EXPECT_EQ(status, std::optional<int>(0)) << second->output();
        EXPECT_NE(second->output().find("ostrel: another copy of the tool uses the settings file "), std::string::npos)
            << second->output();
    }
    first->writeInput("?Completed\n");
    EXPECT_TRUE(first->waitForOutput("No\nNo\n")) << first->output();
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0) << first->output();
    EXPECT_TRUE(fs::is_symlink(m_dir.path() / "top.ini"));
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
    // The first copy now waits (3 s at most) for the verdict to be read: it is held there, stopped,
    // for as long as the second copy takes to start, however slow the machine.
    first->signal(SIGSTOP);
    auto second = start();
    second->closeInput();
    EXPECT_EQ(second->wait(), 0) << second->output();
    EXPECT_EQ(second->output(), "ostrel: another copy of the tool uses the settings file " + settings().string() +
                                    ": it was asked to come to the front\n");
    first->signal(SIGCONT);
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

// Every result port waits for its reader through one watch of the whole process: the watches a
// user may hold are few and shared with the desktop's, and a meter beside the tool needs its own.
TEST_F(OstrelProgram, AnIdleToolHoldsOneFileWatchForAllItsResultPorts) {
    std::ofstream(settings()) << "[Options]\nEnable COM port status msgs=1\nMaxUSBPorts=16\n";
    auto tool = start();
    tool->writeInput("?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    const fs::path run = m_dir.path() / "run";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::is_symlink(run / "COM16") && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::is_symlink(run / "COM16")) << "the sixteenth result port never came";
    std::size_t watches = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(tool->pid()) + "/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify") ++watches;
    }
    EXPECT_EQ(watches, 1u);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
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
    ASSERT_TRUE(tool->waitForOutput("Reset or replug it to run the list again.")) << tool->output();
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


// A hub that leaves the bus and comes back, alone or after another hub came back before it, keeps
// the number it had: Scan still names [hub2] as Hub 2, and no two hubs share a number.
TEST_F(OstrelProgram, AHubThatComesBackKeepsItsNumber) {
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=3\n[hub2]\nports=1\nparent=1:2\n[hub3]\nports=1\n"
                            "parent=1:3\n[port1.1]\nmodel=rom-bulk\n[port2.1]\nmodel=finished\n[port3.1]\nmodel=finished\n";
    const std::string passedOver = " (Finished Device) is no chip in its ROM or recovery mode: it gets no panel.\r\n";
    const char* const moves[] = {
        "unplug 1.2\nplug 1.2\n",
        "replug 1.2\n",
        "unplug 1.2\nunplug 1.3\nplug 1.3\nplug 1.2\n",
    };
    for (const char* move : moves) {
        SCOPED_TRACE(move);
        auto tool = start({"--display", "headless", "--world", world.string()});
        tool->writeInput("Scan\n?Completed\n");
        ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
        std::ofstream(m_dir.path() / "run" / "usb-world") << move;
        // The hubs are back once a Scan finds both finished devices again; each Scan answers
        // before the next is asked.
        std::string scan;
        for (std::size_t scans = 2; occurrences(scan, passedOver) < 2; ++scans) {
            ASSERT_LE(scans, 100u) << "a Scan that finds both hubs' devices again:\n" << tool->output();
            const std::size_t said = tool->output().size();
            tool->writeInput("Scan\n?Completed\n");
            ASSERT_TRUE(waitForCount(*tool, "No\n", scans)) << tool->output();
            scan = tool->output().substr(said);
        }
        for (const char* hub : {"#Scan: Hub 2, Port 1", "#Scan: Hub 3, Port 1"}) {
            EXPECT_EQ(occurrences(scan, hub + passedOver), 1u) << hub << "\n" << scan;
        }
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
    }
}

}  // namespace
