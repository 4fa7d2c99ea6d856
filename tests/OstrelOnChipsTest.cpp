// Runs on chips of every kind, judged from what the world says each chip ended with.

#include "tests/OstrelProgramFixture.h"

using namespace ostreltest;

namespace {

// The sample profile with its [OPERATIONS] given, on a world of `chips` ROM chips with fast
// timings; the tool is started, has scanned and bound a panel to each chip.
class OstrelOnChips : public OstrelProgram {
protected:
    // `lastFaults`: the faults of the last chip's port.
    std::unique_ptr<ChildProcess> startScanned(const std::string& operations, int chips = 1, int chipType = 8,
                                               const std::string& lastFaults = "") {
        std::ostringstream world;
        world << "[world]\ntimings=fast\n[hub1]\nports=" << chips << "\n";
        for (int port = 1; port <= chips; ++port)
            world << "[port1." << port << "]\nmodel=rom-bulk\nchip=" << chipType << "\n";
        if (!lastFaults.empty())
            world << "faults=" << lastFaults << "\n";
        return startScannedOn(operations, world.str());
    }
    // The same on the world file `worldText`.
    std::unique_ptr<ChildProcess> startScannedOn(const std::string& operations,
                                                 const std::string& worldText) {
        std::ofstream(profile() / "player.ini")
            << "[PROFILE]\r\nVERSION=2\r\nPLAYER=SimUpdate\r\n[OPERATIONS]\r\n"
            << operations << "[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n"
            << "[RomLoad]\r\nUCL_INSTALL_SECTION=Rom\r\n"
            << "[HidUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n";
        const fs::path world = m_dir.path() / "world.ini";
        std::ofstream(world) << worldText;
        auto tool = start({"--display", "headless", "--world", world.string()});
        tool->writeInput("Scan\n?Completed\n");
        EXPECT_TRUE(tool->waitForOutput("No\n")) << tool->output();
        return tool;
    }
    fs::path profile() const { return m_dir.path() / "program" / "Profiles" / "SimUpdate"; }
    // The operation folder "HidUpdate": the sample update, its list for chips whose ROM is seen as
    // HID (in their recovery state) instead of on bulk pipes.
    void makeHidUpdate() {
        const fs::path hid = profile() / "HidUpdate";
        fs::create_directories(hid);
        for (const char* file : {"updater.sb", "firmware.bin"})
            fs::copy_file(profile() / "OsUpdate" / file, hid / file);
        std::string list = fileText(profile() / "OsUpdate" / "ucl.xml");
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"pid=\"0108\"", "pid=\"0401\""},
              {"name=\"BootStrap\"", "name=\"Recovery\""},
              {"body=\"BootStrap\"", "body=\"Recovery\""}}) {
            list.replace(list.find(from), from.size(), to);
        }
        std::ofstream(hid / "ucl.xml", std::ios::binary) << list;
    }
    // The ROM load programs the flash twice ("Programming the flash", then "Programming it
    // again"), so that a stop can land in a step that is not the list's last.
    void programTwice() {
        const fs::path ucl = profile() / "RomLoad" / "ucl.xml";
        std::string list = fileText(ucl);
        const std::string program = "<CMD type=\"program\" file=\"image.nb0\" address=\"0\">Programming the flash</CMD>";
        ASSERT_NE(list.find(program), std::string::npos) << list;
        list.insert(list.find(program) + program.size(),
                    "\n<CMD type=\"program\" file=\"image.nb0\" address=\"0\">Programming it again</CMD>");
        std::ofstream(ucl, std::ios::binary) << list;
    }
    // A chip type 7 group needs its identity.
    void useGroupIdentity() { romLoadForType(7); }
    // Points the ROM load's list at the ROM of chip type `type` (the sample names type 8's).
    void romLoadForType(int type) {
        const fs::path ucl = profile() / "RomLoad" / "ucl.xml";
        std::string list = fileText(ucl);
        list.replace(list.find("pid=\"0108\""), 10, "pid=\"010" + std::to_string(type) + "\"");
        std::ofstream(ucl, std::ios::binary) << list;
    }
    // The ROM load's memory set-up waits `seconds` for each answer (the list gives none).
    void giveTheMemorySetUpATimeout(int seconds) {
        const fs::path ucl = profile() / "RomLoad" / "ucl.xml";
        std::string list = fileText(ucl);
        const std::string init = "<CMD type=\"init\" file=\"meminit.xml\"";
        list.insert(list.find(init) + init.size(), " timeout=\"" + std::to_string(seconds) + "\"");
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
        const std::string answer = "ostrel: usb-world: state ";
        const std::size_t before = occurrences(tool.output(), answer);
        std::ofstream(m_dir.path() / "run" / "usb-world") << "state\n";
        if (!waitForCount(tool, answer, before + 1)) return "<no answer>";
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const std::string out = tool.output();
            const std::string line = out.substr(out.rfind(answer));
            if (line.find('\n') != std::string::npos) return line.substr(0, line.find('\n') + 1);
            if (std::chrono::steady_clock::now() > limit) return "<no whole answer>";
            tool.waitForOutput("\x01", std::chrono::milliseconds(100));
        }
    }
    // Asks the world until its one chip holds a programmed flash: the chip keeps it as the write
    // that ended the programming strikes the port's "hold-program", so that write is held now.
    bool waitForHeldProgramming(ChildProcess& tool) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (worldState(tool).find(" flash=") == std::string::npos) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
        }
        return true;
    }
    // The answers to "?Completed" waited for so far.
    int m_answers = 0;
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

// A Stop while the RAM kernel programs the flash cannot cut the programming short: the panel says
// its list is ending until the step under way has ended, and a Start meanwhile is refused as while
// any run is stopping. Once the step has ended the list ends there, before its next step: "NG" on
// the result port, the chip counted failed once, and the reason says the flash is incomplete. (The
// chip holds the first programming until it is released, so the Stop surely lands in it.)
TEST_F(OstrelOnChips, AStopWhileTheFlashIsProgrammedEndsTheRunOnceTheStepHasEnded) {
    programTwice();
    std::ofstream(settings()) << "[Options]\nEnable COM port status msgs=1\n";
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 1, 8, "hold-program=1");
    const int com = ::open((m_dir.path() / "run" / "COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(com, 0);
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("#Programming the flash\r\n", std::chrono::seconds(60))) << tool->output();
    tool->writeInput("Start\n");
    const bool ending =
        tool->waitForOutput("#Stopping: the list ends once its step \"Programming the flash\" has ended.\r\n");
    const std::size_t said = tool->output().size();
    tool->writeInput("Start\n?Completed\n");
    const bool answered = waitForCount(*tool, "No\n", 2);
    // The chip still holds the step: no verdict can have come.
    const std::string early = testsupport::readTerminal(com, 1, 0);
    std::ofstream(m_dir.path() / "run" / "usb-world") << "release 1.1\n";
    ASSERT_TRUE(ending) << tool->output();
    ASSERT_TRUE(answered) << tool->output();
    EXPECT_EQ(early, "");
    EXPECT_NE(tool->output().find("#Start: the run is still stopping: wait until its lists have ended, then Start.\r\n",
                                  said),
              std::string::npos)
        << tool->output().substr(said);
    // The verdict goes out before the run's counts are logged.
    ASSERT_TRUE(waitForLog("**This run:\t0 successful, 1 failed")) << logText();
    EXPECT_EQ(testsupport::readTerminal(com, 4), "NG\r\n");
    ::close(com);
    EXPECT_NE(logText().find("Panel A: Operation stopped by user. The flash is incomplete: the list ended after its "
                             "step \"Programming the flash\", before \"Programming it again\".\r\n"),
              std::string::npos)
        << logText();
    // The list's last line comes once its step under way has ended, and no later step ran.
    ASSERT_TRUE(waitForLog("Finished processing Rom <LIST/>")) << logText();
    const std::string log = logText();
    EXPECT_EQ(occurrences(log, "**This run:\t"), 1u) << log;
    EXPECT_EQ(occurrences(log, "Start <CMD/> type=\"program\""), 1u) << log;
    EXPECT_EQ(occurrences(tool->output(), "#Programming it again\r\n"), 0u) << tool->output();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// A chip whose flash programming is held (the write under way until the operator releases it)
// and is then pulled out, or its hub is, fails that write as a removed device's: the run ends
// "NG" with the chip counted failed, and the tool ends on a stop signal. Pulled alone, the chip
// is said not to be connected; with its hub, the hub's leaving may be what the panel tells
// first. A release of the port whose hub is off the bus is refused with the reason.
TEST_F(OstrelOnChips, AChipPulledOutWhileItsProgrammingIsHeldFailsAsNotConnected) {
    const std::string chipGone =
        "Panel A: Updater Error 0x48f (1167) - the step \"Programming the flash\" failed: "
        "The device is not connected.\r\n";
    const std::string hubGone =
        "Panel A: Hub 2, Port 1 left the bus with its hub: the run on it ends (NG)";
    const struct {
        const char* word;
        bool hubLeft;
    } cases[] = {{"unplug 2.1", false}, {"unplug 1.1", true}};
    const fs::path run = m_dir.path() / "run";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        fs::remove(run / "ostrel.log");
        std::ofstream(settings()) << "[Options]\nEnable COM port status msgs=1\n";
        auto tool =
            startScannedOn("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n",
                           "[world]\ntimings=fast\n[hub1]\nports=1\n[hub2]\nports=1\nparent=1:1\n"
                           "[port2.1]\nmodel=rom-bulk\nchip=8\nfaults=hold-program=1\n");
        const int com = ::open((run / "COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(com, 0);
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForHeldProgramming(*tool)) << tool->output();
        std::ofstream(run / "usb-world") << c.word << "\n";
        EXPECT_EQ(testsupport::readTerminal(com, 4), "NG\r\n") << tool->output();
        ::close(com);
        ASSERT_TRUE(waitForLog("Finished processing Rom <LIST/> : FAIL code=1167.")) << logText();
        if (c.hubLeft) {
            std::ofstream(run / "usb-world") << "release 2.1\n";
            EXPECT_TRUE(tool->waitForOutput(
                "ostrel: usb-world: port 2.1 is off the bus: plug the hub it is on first\n"))
                << tool->output();
        }
        EXPECT_EQ(endIdle(*tool), 0) << tool->output();
        const std::string log = logText();
        EXPECT_NE(log.find("**This run:\t0 successful, 1 failed"), std::string::npos) << log;
        const bool told = log.find(chipGone) != std::string::npos ||
                          (c.hubLeft && log.find(hubGone) != std::string::npos);
        EXPECT_TRUE(told) << log;
    }
}

// A Stop in the list's last step, which then ends well, cut nothing: the list completed, and the
// panel says so as any completed run does ("Operations Complete", "?Completed" answered "Yes"),
// beside its "OK" and its count.
TEST_F(OstrelOnChips, AStopInTheListsLastStepThatEndsWellCompletesTheRun) {
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 1, 8,
                             "hold-program=1");
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("#Programming the flash\r\n", std::chrono::seconds(60)))
        << tool->output();
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput(
        "#Stopping: the list ends once its step \"Programming the flash\" has ended.\r\n"))
        << tool->output();
    std::ofstream(m_dir.path() / "run" / "usb-world") << "release 1.1\n";
    ASSERT_TRUE(waitForLog("**This run:\t1 successful, 0 failed")) << logText();
    tool->writeInput("?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("Yes\n")) << tool->output();
    EXPECT_EQ(occurrences(tool->output(), "#Operations Complete\r\n"), 1u) << tool->output();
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
    EXPECT_TRUE(tool->waitForOutput("#Updater Error 0x6 (6) - the step \"Starting the RAM kernel\" failed: The chip "
                                    "refused to start the image it was loaded with: "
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

// Words that come while a stopped run is still ending (a chip of a group waits for the other,
// which never answers, and the stop does not cut that wait short) are refused with the reason,
// and act on nothing: the run ends once. Stopped by Start or by a stop signal alike.
TEST_F(OstrelOnChips, StartAndScanWhileARunIsStoppingAreRefusedWithTheReason) {
    useGroupIdentity();
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 2, 7, "silent-from=1");
    tool->writeInput("Start\n");
    ASSERT_TRUE(tool->waitForOutput("#Starting the RAM kernel\r\n")) << tool->output();
    // A second signal ends the tool at once: the wait for the group is not sat out.
    tool->signal(SIGTERM);
    ASSERT_TRUE(tool->waitForOutput("Operation stopped by user.")) << tool->output();
    const std::size_t said = tool->output().size();
    tool->writeInput("Start\nScan\n?Completed\n");
    ASSERT_TRUE(waitForCount(*tool, "No\n", 2)) << tool->output();
    const std::string answers = tool->output().substr(said);
    // A panel's echo may come between a word's answer and its refusal.
    for (const char* refusal : {"#Start: the run is still stopping: wait until its lists have ended, then Start.\r\n",
                                "#Scan: the run is still stopping: wait until its lists have ended, then Scan.\r\n"}) {
        EXPECT_NE(answers.find(refusal), std::string::npos) << refusal << "\n" << answers;
    }
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 3) << tool->output();
    EXPECT_EQ(occurrences(logText(), "**This run:\t"), 1u) << logText();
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

// An updater that keeps asking for time never ends its command: the panel's reason says the
// device gave no response, in words an operator reads without stumbling.
TEST_F(OstrelOnChips, AnUpdaterThatNeverEndsItsCommandIsSaidToGiveNoResponse) {
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,1\r\nKT_UPDATE=RomLoad,60,0\r\n", 1, 8, "busy-forever=5");
    tool->writeInput("Start\n");
    ASSERT_TRUE(waitForLog("Finished processing Update <LIST/> : FAIL", std::chrono::seconds(60))) << logText();
    EXPECT_NE(logText().find("No response from device."), std::string::npos) << logText();
    EXPECT_EQ(logText().find("reponse"), std::string::npos) << logText();
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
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

// A hub that leaves the bus during a run takes its chips along: each of its panels ends its run
// there, with one "NG" on its result port and its chip counted failed, whether the hub comes back
// later or at once, and whether the panel ran a list or waited on a chip no operation serves. A
// panel whose port had no chip when the hub left ends its run with "NG" too, but counts no chip:
// its run touched none. The panels are unassigned, and a Stop ends the run with each chip counted
// once.
TEST_F(OstrelProgram, AHubThatLeavesEndsTheRunsOfItsPanels) {
    const fs::path run = m_dir.path() / "run";
    constexpr int panels = 5;
    for (const bool backAtOnce : {false, true}) {
        SCOPED_TRACE(backAtOnce ? "replugged" : "unplugged, then plugged");
        fs::remove(run / "ostrel.log");
        std::ofstream(settings()) << "[Options]\nEnable COM port status msgs=1\nMaxUSBPorts=8\n";
        // At the chips' own pace the hub leaves while each list is inside a transfer.
        const fs::path world = m_dir.path() / "world.ini";
        std::ofstream(world) << "[world]\ntimings=real\n[hub1]\nports=1\n[hub2]\nports=5\nparent=1:1\n"
                                "[port2.1]\nmodel=rom-bulk\n[port2.2]\nmodel=rom-bulk\n[port2.3]\nmodel=rom-bulk\n"
                                "[port2.4]\nmodel=rom-hid\n[port2.5]\nmodel=rom-bulk\n";
        auto tool = start({"--display", "headless", "--world", world.string()});
        tool->writeInput("Scan\n?Completed\n");
        ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
        // Panel E's chip goes before Start: its run waits for a chip.
        std::ofstream(run / "usb-world") << "unplug 2.5\n";
        ASSERT_TRUE(tool->waitForOutput("#No device connected.\r\n")) << tool->output();
        std::vector<int> ports;
        for (int n = 1; n <= panels; ++n) {
            ports.push_back(::open((run / ("COM" + std::to_string(n))).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
            ASSERT_GE(ports.back(), 0);
        }
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForCount(*tool, "#Waiting for updater\r\n", 3)) << tool->output();
        ASSERT_TRUE(tool->waitForOutput("#Unrecognized device.\r\n")) << tool->output();
        ASSERT_TRUE(tool->waitForOutput("#Please connect device.\r\n")) << tool->output();
        std::ofstream(run / "usb-world") << (backAtOnce ? "replug 1.1\n" : "unplug 1.1\n");
        for (int n = 0; n < panels; ++n) {
            SCOPED_TRACE("COM" + std::to_string(n + 1));
            EXPECT_EQ(testsupport::readTerminal(ports[static_cast<std::size_t>(n)], 4), "NG\r\n") << tool->output();
        }
        if (!backAtOnce) std::ofstream(run / "usb-world") << "plug 1.1\n";
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForLog("**This run:\t")) << logText() << tool->output();
        EXPECT_NE(logText().find("**This run:\t0 successful, 4 failed"), std::string::npos) << logText();
        // One verdict each: nothing came after the first.
        for (int n = 0; n < panels; ++n) {
            EXPECT_EQ(testsupport::readTerminal(ports[static_cast<std::size_t>(n)], 1, 0), "") << "COM" << n + 1;
            ::close(ports[static_cast<std::size_t>(n)]);
        }
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
    }
}

// A hub that went and came back is found after the hubs that stayed, but a Scan then keeps each
// panel on the port it had: the panels that stayed bound keep their ports, and those the hub's
// leaving unassigned take its ports again.
TEST_F(OstrelOnChips, AScanAfterAHubCameBackKeepsThePanelsOnTheirPorts) {
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=2\n[hub2]\nports=2\nparent=1:1\n"
                            "[hub3]\nports=2\nparent=1:2\n[port2.1]\nmodel=rom-bulk\n[port2.2]\nmodel=rom-bulk\n"
                            "[port3.1]\nmodel=rom-bulk\n[port3.2]\nmodel=rom-bulk\n";
    auto tool = start({"--display", "headless", "--world", world.string()});
    const auto binding = [this](char panel) {
        const std::string section = std::string("Panel ") + panel;
        return iniValue(settingsText(), section, "Hub Name") + " " + iniValue(settingsText(), section, "Hub Index");
    };
    const std::string panels = "ABCD";
    // Scans until every panel is bound (the chips of a hub just back arrive one by one).
    const auto scanAll = [&] {
        for (int scan = 1; scan <= 20; ++scan) {
            tool->writeInput("Scan\n?Completed\n");
            if (!waitForCount(*tool, "No\n", static_cast<std::size_t>(++m_answers))) return false;
            if (std::none_of(panels.begin(), panels.end(), [&](char p) { return binding(p).ends_with(" -1"); }))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(scanAll()) << settingsText() << tool->output();
    std::vector<std::string> before;
    for (const char panel : panels) before.push_back(binding(panel));
    ASSERT_NE(before[0].substr(0, before[0].find(' ')), before[2].substr(0, before[2].find(' '))) << settingsText();

    std::ofstream(m_dir.path() / "run" / "usb-world") << "replug 1.1\n";
    // Panels A and B lose their ports with the hub.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!binding('A').ends_with(" -1") && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(binding('A').ends_with(" -1")) << settingsText();
    ASSERT_TRUE(scanAll()) << settingsText() << tool->output();
    for (std::size_t n = 0; n < panels.size(); ++n) {
        EXPECT_EQ(binding(panels[n]), before[n]) << "Panel " << panels[n] << "\n" << settingsText();
    }
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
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

// A profile with an update for chips whose ROM is on bulk pipes and one for chips whose ROM is seen
// as HID, both enabled: each chip runs the operation that serves it, in whichever order the
// profile lists them (an operation that does not know the chip gives way to a later one that
// does). Both chips end with the firmware, and each is counted once.
TEST_F(OstrelOnChips, ABulkAndAHidUpdateInOneProfileEachUpdateTheirOwnChips) {
    makeHidUpdate();
    const fs::path world = m_dir.path() / "world.ini";
    std::ofstream(world) << "[world]\ntimings=fast\n[hub1]\nports=2\n[port1.1]\nmodel=rom-bulk\n"
                            "[port1.2]\nmodel=rom-hid\n";
    for (const char* operations : {"UTP_UPDATE=OsUpdate,30,1\r\nUTP_UPDATE=HidUpdate,30,1\r\n",
                                   "UTP_UPDATE=HidUpdate,30,1\r\nUTP_UPDATE=OsUpdate,30,1\r\n"}) {
        SCOPED_TRACE(operations);
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        std::ofstream(profile() / "player.ini", std::ios::binary)
            << "[PROFILE]\r\nVERSION=2\r\nPLAYER=SimUpdate\r\n[OPERATIONS]\r\n" << operations
            << "[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n[HidUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n";
        auto tool = start({"--display", "headless", "--world", world.string()});
        tool->writeInput("Scan\n?Completed\n");
        ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", 2)) << tool->output();
        const std::string firmware = "firmware=" + imageOf("OsUpdate/firmware.bin");
        // Each chip boots the firmware its update wrote.
        const std::string state = worldState(*tool);
        EXPECT_NE(state.find("1.1 1235:0001 transfers=263 " + firmware + "; 1.2 1235:0001 transfers="),
                  std::string::npos) << state;
        EXPECT_EQ(occurrences(state, firmware), 2u) << state;
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForLog("**This run:\t")) << logText();
        EXPECT_NE(logText().find("**This run:\t2 successful, 0 failed"), std::string::npos) << logText();
        // Neither chip hears the other operation: the one that updated it ended its run.
        for (const char* foreign : {"Unrecognized device.", "burned device"})
            EXPECT_EQ(tool->output().find(foreign), std::string::npos) << foreign << "\n"
                                                                       << tool->output();
        EXPECT_EQ(endIdle(*tool), 0) << tool->output();
    }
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

// A chip pulled out at any step of the ROM load: the run ends naming the step and saying the chip
// is not connected. (The first two transfers are the status query of the Start, before the list.)
TEST_F(OstrelOnChips, ARomLoadChipUnpluggedAtAnyStepSaysItIsNotConnected) {
    const struct {
        int transfer;
        const char* step;
    } cases[] = {
        {3, "Initialising memory"},
        {4, "Initialising memory"},
        {20, "Loading the RAM kernel"},
        {60, "Starting the RAM kernel"},
        {200, "Programming the flash"},
    };
    for (const auto [transfer, step] : cases) {
        SCOPED_TRACE("unplugged at transfer " + std::to_string(transfer));
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 1, 8,
                                 "unplug-at-transfer=" + std::to_string(transfer));
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput("#Updater Error ", std::chrono::seconds(60))) << tool->output();
        ASSERT_TRUE(waitForLog("Finished processing Rom <LIST/> : FAIL")) << logText();
        const std::string out = tool->output();
        const std::string line = out.substr(out.find("#Updater Error "));
        EXPECT_EQ(line.substr(0, line.find("\r\n")), "#Updater Error 0x48f (1167) - the step \"" + std::string(step) +
                                                           "\" failed: The device is not connected.")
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
         "#Updater Error 0xffff0000 (-65536) - the step \"Waiting for the ROM\" failed: The list waited for the "
         "BootStrap state; the device on the port is in the Unknown state. It answered the status request with "
         "0x00001111, where its ROM gives its security mode (0x12343412 or 0x56787856)."},
        // The first two transfers are the status request of the Start.
        {"gone while asked for its state at Start", "unplug-at-transfer=1",
         "#Updater Error 0x48f (1167) - the step \"Waiting for the ROM\" failed: The device is not connected."},
        {"gone while answering its state at Start", "unplug-at-transfer=2",
         "#Updater Error 0x48f (1167) - the step \"Waiting for the ROM\" failed: The device is not connected."},
        // A chip that gave no answer: the step and what happened to it.
        // Its time-out passed (the list gives the memory's set-up 2 s): no answer, and the number says so.
        {"silent from its memory's set-up", "silent-from=2",
         "#Updater Error 0x79 (121) - the step \"Initialising memory\" failed: The semaphore timeout period has "
         "expired."},
        {"gone during its memory's set-up", "unplug-at-transfer=3",
         "#Updater Error 0x48f (1167) - the step \"Initialising memory\" failed: The device is not connected."},
    };
    giveTheMemorySetUpATimeout(2);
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

// A chip that falls silent is waited for as long as its command's time-out: it has not failed
// its step when it is pulled out meanwhile (the list gives the memory's set-up 600 s), and the
// failure is its leaving.
TEST_F(OstrelOnChips, ASilentChipIsWaitedForUntilItsCommandsTimeout) {
    giveTheMemorySetUpATimeout(600);
    auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 1, 8, "silent-from=2");
    tool->writeInput("Start\n");
    // Transfers 1 and 2 are the status request of the Start, 3 the memory set-up's first write and
    // 4 the read of its answer, which never comes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string state;
    while ((state = worldState(*tool)).find("1.1 1234:0108 transfers=4\n") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the read of the answer: " << state << tool->output();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ofstream(m_dir.path() / "run" / "usb-world") << "unplug 1.1\n";
    ASSERT_TRUE(tool->waitForOutput("#Updater Error ", std::chrono::seconds(60))) << tool->output();
    ASSERT_TRUE(waitForLog("Finished processing Rom <LIST/> : FAIL")) << logText();
    const std::string out = tool->output();
    const std::string line = out.substr(out.find("#Updater Error "));
    EXPECT_EQ(line.substr(0, line.find("\r\n")),
              "#Updater Error 0x48f (1167) - the step \"Initialising memory\" failed: The device is not connected.")
        << out;
    EXPECT_EQ(endIdle(*tool), 0) << tool->output();
}

// A chip the ROM load left running its kernel (a finished chip) does not answer as its ROM: a
// Start again says what the chip is and what to do, whatever the kernel answers.
TEST_F(OstrelOnChips, AStartOnAChipItsRomLoadLeftRunningSaysWhatTheChipIs) {
    const struct {
        const char* name;
        const char* fault;
        const char* line;
    } cases[] = {
        {"its kernel's answer", "", "#The chip runs the RAM kernel an earlier run loaded, not its ROM: it is "
         "already loaded. Reset or replug it to run the list again. It answered the status request with "
         "0x00000000, where its ROM gives its security mode (0x12343412 or 0x56787856)."},
        {"its kernel refusing the request", "kernel-status-ack=3",
         "#The chip runs the RAM kernel an earlier run loaded, not its ROM: it is already loaded. Reset or replug "
         "it to run the list again. It answered the status request with 0x00030000, where its ROM gives its "
         "security mode (0x12343412 or 0x56787856)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = startScanned("UTP_UPDATE=OsUpdate,30,0\r\nKT_UPDATE=RomLoad,60,1\r\n", 1, 8, c.fault);
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForLog("**This run:\t1 successful, 0 failed")) << logText();
        tool->writeInput("Start\n");
        ASSERT_TRUE(tool->waitForOutput("#The chip ", std::chrono::seconds(60))) << tool->output();
        const std::string out = tool->output();
        const std::string line = out.substr(out.find("#The chip "));
        EXPECT_EQ(line.substr(0, line.find("\r\n")), c.line) << out;
        EXPECT_EQ(occurrences(logText(), "Start processing Rom <LIST/>"), 1u) << logText();
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForLog("**This run:\t0 successful, 1 failed")) << logText();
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

// Operations for two kinds of chip in one profile, in either order: a ROM load for chip type 5 and
// an update for chips whose ROM is on bulk pipes or seen as HID, and a ROM load given twice. Each
// chip is served by the operation that knows it, and its run ends with that operation's result:
// a later operation that cannot go on from the chip as the earlier one left it says nothing to
// it (no "Unrecognized device." for a chip just loaded, no "burned device" for one just updated,
// no refusal of a kernel the run itself started). Each chip holds its operation's image, says OK
// on its result port and is counted once.
TEST_F(OstrelOnChips, EachChipOfAProfileForTwoKindsEndsWithTheOperationThatServedIt) {
    romLoadForType(5);
    makeHidUpdate();
    std::ofstream(settings()) << "[Options]\nEnable COM port status msgs=1\n";
    const std::string bulkPair =
        "[world]\ntimings=fast\n[hub1]\nports=2\n[port1.1]\nmodel=rom-bulk\nchip=5\n"
        "[port1.2]\nmodel=rom-bulk\nchip=8\n";
    const std::string hidPair =
        "[world]\ntimings=fast\n[hub1]\nports=2\n[port1.1]\nmodel=rom-bulk\nchip=5\n"
        "[port1.2]\nmodel=rom-hid\n";
    const std::string oneChip =
        "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\nchip=5\n";
    const std::string romLoad = "KT_UPDATE=RomLoad,60,1\r\n";
    const std::string bulkUpdate = "UTP_UPDATE=OsUpdate,30,1\r\n";
    const std::string hidUpdate = "UTP_UPDATE=HidUpdate,30,1\r\n";
    const std::string flash = "flash=" + imageOf("RomLoad/image.nb0");
    const std::string firmware = "firmware=" + imageOf("OsUpdate/firmware.bin");
    struct Case {
        std::string operations;
        std::string world;
        int chips;
        // What the world says each chip holds, in port order.
        std::vector<std::string> holds;
    };
    const Case cases[] = {
        {romLoad + bulkUpdate, bulkPair, 2, {flash, firmware}},
        {bulkUpdate + romLoad, bulkPair, 2, {flash, firmware}},
        {romLoad + hidUpdate, hidPair, 2, {flash, firmware}},
        {hidUpdate + romLoad, hidPair, 2, {flash, firmware}},
        {romLoad + romLoad, oneChip, 1, {flash}},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.operations + run.world);
        fs::remove(m_dir.path() / "run" / "ostrel.log");
        auto tool = startScannedOn(run.operations, run.world);
        std::vector<int> ports;
        for (int panel = 1; panel <= run.chips; ++panel) {
            const fs::path com = m_dir.path() / "run" / ("COM" + std::to_string(panel));
            ports.push_back(::open(com.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
            ASSERT_GE(ports.back(), 0) << com;
        }
        tool->writeInput("Start\n");
        for (const int com : ports) {
            EXPECT_EQ(testsupport::readTerminal(com, 4, 60000), "OK\r\n") << tool->output();
            ::close(com);
        }
        ASSERT_TRUE(
            waitForCount(*tool, "#Operations Complete\r\n", static_cast<std::size_t>(run.chips)))
            << tool->output();
        const std::string state = worldState(*tool);
        std::size_t at = 0;
        for (const std::string& image : run.holds) {
            at = state.find(image, at);
            EXPECT_NE(at, std::string::npos) << image << " in " << state;
        }
        EXPECT_EQ(occurrences(state, "=") - occurrences(state, "transfers="), run.holds.size())
            << state;
        tool->writeInput("Start\n");
        ASSERT_TRUE(waitForLog("**This run:\t")) << logText();
        EXPECT_NE(
            logText().find("**This run:\t" + std::to_string(run.chips) + " successful, 0 failed"),
            std::string::npos)
            << logText();
        const std::string out = tool->output();
        for (const char* foreign :
             {"Unrecognized device.", "burned device", "The chip runs the RAM kernel"})
            EXPECT_EQ(out.find(foreign), std::string::npos) << foreign << "\n" << out;
        EXPECT_EQ(endIdle(*tool), 0) << out;
    }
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
