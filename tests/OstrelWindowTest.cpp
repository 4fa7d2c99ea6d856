// The tool's window, driven as a user drives it.

#include "tests/OstrelProgramFixture.h"

using namespace ostreltest;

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
        EXPECT_TRUE(m_hands->focus(*m_frame)) << "the window took no focus";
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
        EXPECT_TRUE(m_hands->focus(sheet)) << "the window took no focus";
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
        EXPECT_TRUE(m_hands->focus(sheet)) << "the window took no focus";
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

    // On the USB Ports page, the tree's port item `port` of hub 1 (below the computer, the
    // controller and the hub) ticked or unticked from the keyboard, then OK; false when the sheet
    // did not show or did not close.
    bool portToggledWithOk(int port) {
        // The panels made anew after an OK show the main window again.
        m_frame = m_hands->waitForWindows(frameTitle, 1);
        const auto sheet = openSheet();
        if (!sheet) return false;
        turnTo(*sheet, 1);
        m_hands->key("Tab");
        m_hands->key("Home");
        for (int step = 0; step < 2 + port; ++step) m_hands->key("Down");
        m_hands->key("space");
        clickOk(*sheet);
        return m_hands->waitForFewer(sheetTitle, 1);
    }

    // The box beside the main window answered with its default button (Return), and gone.
    void answerBox(const XHands::TopWindow& box) {
        EXPECT_TRUE(m_hands->focus(box)) << "the window took no focus";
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

// Two stop signals with the window shown, the second as the stopped lists end: the tool ends with
// the status of a run cut short, each port says "NG", and the log has the run's counts.
TEST_F(OstrelWindow, TwoStopSignalsWithTheWindowShownLogTheCounts) {
    writeHoldProfile("[Options]\nEnable COM port status msgs=1\n");
    auto tool = startShown(2);
    const fs::path run = m_dir.path() / "run";
    std::vector<int> ports;
    for (int n = 1; n <= 2; ++n) {
        ports.push_back(::open((run / ("COM" + std::to_string(n))).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        ASSERT_GE(ports.back(), 0);
    }
    tool->writeInput("Scan\nStart\n");
    ASSERT_TRUE(waitForCount(*tool, "#Waiting for good\r\n", 2)) << tool->output();
    tool->signal(SIGTERM);
    ASSERT_TRUE(waitForCount(*tool, "Operation stopped by user.", 2)) << tool->output();
    tool->signal(SIGTERM);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(testsupport::readTerminal(ports[static_cast<std::size_t>(n)], 4), "NG\r\n") << "COM" << n + 1;
        ::close(ports[static_cast<std::size_t>(n)]);
    }
    EXPECT_EQ(tool->wait(std::chrono::seconds(30)), std::optional<int>(3)) << tool->output();
    EXPECT_NE(logText().find("**This run:\t0 successful, 2 failed"), std::string::npos) << logText();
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

// OK on the USB Ports page changes only the ports ticked or unticked: port 2 unticked and ticked
// again leaves every other panel's binding as Scan made it.
TEST_F(OstrelWindow, TheUsbPortsPageChangesOnlyThePortsTickedOrUnticked) {
    auto tool = startShown(4);
    tool->writeInput("Scan\n");
    ASSERT_TRUE(waitForCount(*tool, "#ROM Boot Loader\r\n", 4)) << tool->output();
    windowSettled(*tool);
    ASSERT_TRUE(portToggledWithOk(2));
    windowSettled(*tool);
    const std::vector<std::string> unticked{"1", "-1", "3", "4"};
    for (std::size_t panel = 0; panel < unticked.size(); ++panel) {
        const std::string section = std::string("Panel ") + static_cast<char>('A' + panel);
        EXPECT_EQ(iniValue(settingsText(), section, "Hub Index"), unticked[panel]) << section << "\n" << settingsText();
    }
    ASSERT_TRUE(portToggledWithOk(2));
    windowSettled(*tool);
    for (int panel = 0; panel < 4; ++panel) {
        const std::string section = std::string("Panel ") + static_cast<char>('A' + panel);
        EXPECT_EQ(iniValue(settingsText(), section, "Hub Index"), std::to_string(panel + 1))
            << section << "\n" << settingsText();
    }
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
    NEED_OF_THE_MACHINE(locked.set(), "the profile file cannot be made immutable (" + locked.error() + ")");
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
