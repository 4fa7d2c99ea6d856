// The UTP update operation end to end: command lists run on the operation's worker against the
// simulated chip through the real device manager, the volume and the update transport protocol.

#include <gtest/gtest.h>

#include "platform/desktop/PrivateProfile.h"
#include "platform/kernel/Threads.h"
#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/HidRecoveryDevice.h"
#include "sim/usb/ImageMarker.h"
#include "sim/usb/RomModels.h"
#include "tool/app/COpUtpUpdate.h"
#include "tool/app/tests/OperationFixture.h"

using namespace optest;

namespace {

std::string list(const std::string& commands) {
    return "<LIST name=\"Update\" desc=\"Updating the chip\">\n" + commands + "</LIST>\n";
}

// Waits for the updater, which the test puts on the port in place of the recovery device.
const std::string findUpdater = "<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for updater</CMD>\n";

class UtpUpdateTest : public OperationFixture {
protected:
    // Runs the list from a device in recovery; once the list waits for the updater, the chip
    // comes back as the updater (with the configuration given).
    void run(const std::string& commands, int panelNumber = 0, sim::usb::UpdaterConfig config = {},
             std::function<void(sim::usb::UpdaterDevice&)> script = nullptr) {
        writeProfile(uclDocument(list(commands)));
        world->plug(root, portNumber, recoveryModel());
        open();
        panel = std::make_unique<RecordingPanel>(panelNumber);
        operation = makeOperation(*panel);
        ASSERT_NE(operation, nullptr);
        operation->PostEvent(COperation::evStart);
        if (commands.find("body=\"Updater\"") == std::string::npos) return;
        ASSERT_FALSE(panel->awaitLog(L"Start <CMD/> type=\"find\" body=\"Updater\"").empty());
        auto model = std::make_unique<sim::usb::UpdaterModel>(std::move(config));
        updater = model->sharedDevice();
        if (script) script(*updater);
        world->unplug(root, portNumber);
        world->plug(root, portNumber, std::move(model));
    }
    COpUtpUpdate& utp() { return dynamic_cast<COpUtpUpdate&>(*operation); }
    std::size_t updaterRequests(const std::string& part) {
        std::size_t count = 0;
        for (const auto& line : updater->log()) count += line.find(part) != std::string::npos;
        return count;
    }

    std::unique_ptr<RecordingPanel> panel;
    OperationPtr operation;
    std::shared_ptr<sim::usb::UpdaterDevice> updater;
};

// Firmware the chip boots: sealed and whole.
std::string firmware() {
    std::vector<BYTE> bytes(300000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
    testimages::FirmwareSeal::apply(bytes);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST_F(UtpUpdateTest, TheChipGoesThroughTheUpdaterToFinished) {
    const std::string image = firmware();
    writeProfile("");  // the folder first, for the image
    writeFile("firmware.bin", image);
    run("<CMD type=\"find\" body=\"Recovery\" timeout=\"1000\">Looking for the chip</CMD>\n" + findUpdater +
            "<CMD type=\"push\" body=\"erase\">Erasing</CMD>\n"
            "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing firmware</CMD>\n"
            "<CMD type=\"pull\" body=\"dump\" file=\"dump.bin\">Reading back</CMD>\n"
            "<CMD type=\"drop\" body=\"reboot\">Restarting</CMD>\n"
            "<CMD type=\"find\" body=\"Finished\" timeout=\"1000\">Waiting for the finished device</CMD>\n",
        3);
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u) << panel->status();
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_EQ(utp().GetOpState(), COpUtpUpdate::opComplete);
    EXPECT_EQ(panel->runTimes(), 1);
    EXPECT_EQ(operation->GetProgressTotal(), 7);
    EXPECT_EQ(panel->mainPosition(), 7);
    EXPECT_EQ(operation->GetStatusText(), L"Updating the chip");
    // The firmware went to the updater; what it sent back lands in the panel's own file, in the
    // run folder: another copy of the tool may share the program folder.
    const auto stored = updater->stored("write " + std::to_string(image.size()));
    EXPECT_TRUE(std::string(stored.begin(), stored.end()) == image) << stored.size() << " bytes stored";
    EXPECT_TRUE(readRunFile("dump3.bin") == image) << readRunFile("dump3.bin").size() << " bytes pulled";
    EXPECT_FALSE(std::filesystem::exists(opFolder() / "dump3.bin"));
    EXPECT_FALSE(std::filesystem::exists(opFolder() / "dump.bin"));
    // Each step's text was shown, the long write drove the secondary bar.
    EXPECT_TRUE(panel->sawText(L"Writing firmware"));
    EXPECT_TRUE(panel->sawText(L"Waiting for the finished device"));
    bool secondary = false;
    for (const auto& p : panel->progress()) secondary = secondary || (p.subMaximum > 0 && p.subPosition > 0);
    EXPECT_TRUE(secondary);
    EXPECT_FALSE(panel->awaitLog(L"Panel D Start processing Update <LIST/>.\r\n").empty());
    EXPECT_EQ(panel->awaitLog(L"body=\"erase\""),
              L"Panel D Start <CMD/> type=\"push\" body=\"erase\" file=\"\" timeout=\"30\" onError=\"\" "
              L"text=\"Erasing\".\r\n");
    EXPECT_FALSE(panel->awaitLog(L"Panel D Finished <CMD/> type=\"drop\" body=\"reboot\"").empty());
    bool finishedOk = false;
    for (const auto& line : panel->logs()) {
        finishedOk = finishedOk || (line.find(L"Finished <CMD/> type=\"drop\"") != std::wstring::npos &&
                                    line.find(L"SUCCESS code=0x0.") != std::wstring::npos);
    }
    EXPECT_TRUE(finishedOk);
    // The chip the list finished is its success, not a device that came already finished; the
    // next finished device that is plugged in is one.
    EXPECT_EQ(panel->awaitResults(2, 300ms).size(), 1u);
    world->unplug(root, portNumber);
    ASSERT_TRUE(eventually([&] { return utp().GetDevState() == UCL::stateDisconnected; }));
    world->plug(root, portNumber, finishedModel());
    results = panel->awaitResults(2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], (RecordingPanel::Result{ostrel::panelFinished, 0}));
    EXPECT_EQ(panel->runTimes(), 1);
}

TEST_F(UtpUpdateTest, IgnoredFailureCountsAsDone) {
    run(findUpdater + "<CMD type=\"push\" body=\"bogus\" onError=\"ignore\"/>\n<CMD type=\"push\" body=\"erase\"/>\n");
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_EQ(updaterRequests("bogus"), 1u);
    EXPECT_GE(updaterRequests("erase"), 1u);
}

TEST_F(UtpUpdateTest, RepeatRunsAFailingCommandThreeTimesThenFails) {
    run(findUpdater + "<CMD type=\"push\" body=\"bogus\" onError=\"repeat\"/>\n<CMD type=\"push\" body=\"erase\"/>\n");
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_EQ(updaterRequests("bogus"), 3u);
    EXPECT_EQ(updaterRequests("erase"), 0u);
    EXPECT_EQ(panel->status(),
              L"Command is not supported by device.,the step \"push bogus\" failed: The device ended the command "
              L"with result -22.");
    EXPECT_EQ(panel->mainPosition(), 0);
    EXPECT_FALSE(panel->awaitLog(L"Panel A Finished processing Update <LIST/> : FAIL code=-22.").empty());
}

TEST_F(UtpUpdateTest, RollbackRestartsTheListOnlyForAWrongDevice) {
    run(findUpdater + "<CMD type=\"push\" body=\"count\" onError=\"ignore\"/>\n"
                      "<CMD type=\"push\" body=\"check\" onError=\"rollback\"/>\n",
        0, {}, [](sim::usb::UpdaterDevice& device) {
            device.script("check", {sim::usb::UtpReply::exit(COpUtpUpdate::errorWrongDevice)});
        });
    // Once the wrong device was seen, the chip fails "check" otherwise.
    ASSERT_TRUE(eventually([&] { return updaterRequests("check") >= 1; }));
    updater->script("check", {sim::usb::UtpReply::exit(-22)});
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1})) << panel->status();
    // Each wrong device sent the list back to its start; the other failure ended it.
    EXPECT_GE(updaterRequests("count"), 2u);
    EXPECT_EQ(updaterRequests("check"), updaterRequests("count"));
    EXPECT_EQ(panel->status().rfind(L"Command is not supported by device.,", 0), 0u) << panel->status();
}

TEST_F(UtpUpdateTest, DropSucceedsOnlyWhenTheDeviceTakesIt) {
    run(findUpdater + "<CMD type=\"drop\" body=\"bogus\"/>\n");
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_FALSE(panel->awaitLog(L"FAIL code=0xffffffea.").empty());
}

TEST_F(UtpUpdateTest, FindTimesOutOnTheWrongDeviceAndOnAnEmptyPort) {
    writeProfile(uclDocument(list(findUpdater)));
    world->plug(root, portNumber, recoveryModel());
    open();
    {
        // The chip stays in recovery.
        writeProfile(uclDocument(list("<CMD type=\"find\" body=\"Updater\" timeout=\"1\"/>\n")));
        CPlayerProfile shortWait;
        ASSERT_LT(shortWait.Load(L"Test"), CPlayerProfile::statusError);
        RecordingPanel panel;
        COpUtpUpdate operation(&panel, port(), shortWait.GetOperations().front().get());
        ASSERT_TRUE(operation.CreateThread());
        operation.PostEvent(COperation::evStart);
        auto results = panel.awaitResults(1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(panel.status().rfind(L"Wrong device found.,", 0), 0u) << panel.status();
    }
    {
        // The chip leaves and nothing comes back.
        CPlayerProfile shortWait;
        ASSERT_LT(shortWait.Load(L"Test"), CPlayerProfile::statusError);
        RecordingPanel panel;
        COpUtpUpdate operation(&panel, port(), shortWait.GetOperations().front().get());
        ASSERT_TRUE(operation.CreateThread());
        operation.PostEvent(COperation::evStart);
        ASSERT_FALSE(panel.awaitLog(L"Start <CMD/> type=\"find\"").empty());
        world->unplug(root, portNumber);
        auto results = panel.awaitResults(1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(panel.status().rfind(L"Operation is timeout.,", 0), 0u) << panel.status();
        EXPECT_EQ(panel.awaitLog(L"Current state"), L"Panel A Current state: 10 \r\n");
    }
}

TEST_F(UtpUpdateTest, StopDuringAWaitReportsTheStopOnly) {
    run("<CMD type=\"find\" body=\"Finished\" timeout=\"100000\"/>\n<CMD type=\"push\" body=\"erase\"/>\n");
    ASSERT_FALSE(panel->awaitLog(L"Start <CMD/> type=\"find\"").empty());
    operation->PostEvent(COperation::evStop);
    ASSERT_FALSE(panel->awaitLog(L"Finished <CMD/> type=\"find\"").empty());
    operation->Kill();
    auto results = panel->results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 2}));
    EXPECT_EQ(panel->runTimes(), 0);
    // The waiting find ended with "not completed"; the list went no further.
    EXPECT_FALSE(panel->awaitLog(L"FAIL code=0xffffffff.").empty());
    for (const auto& line : panel->logs()) EXPECT_EQ(line.find(L"body=\"erase\""), std::wstring::npos);
}

TEST_F(UtpUpdateTest, KillEndsAWaitingListAndTheThread) {
    run("<CMD type=\"find\" body=\"Finished\" timeout=\"100000\"/>\n");
    ASSERT_FALSE(panel->awaitLog(L"Start <CMD/> type=\"find\"").empty());
    operation->Kill();
    EXPECT_TRUE(operation->HasEnded());
    EXPECT_TRUE(panel->results().empty());
}

TEST_F(UtpUpdateTest, AnUnplugDuringTheWriteFailsTheRun) {
    writeProfile("");
    writeFile("firmware.bin", firmware());
    world->faults(root, portNumber).add("unplug-at-transfer=4");
    run(findUpdater + "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\"/>\n");
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1})) << panel->status();
    EXPECT_EQ(panel->mainPosition(), 0);
}

// The profile refuses such a list at load; the run refuses it too, should it be run all the same.
TEST_F(UtpUpdateTest, FileNamesOutsideTheFolderAreRefusedBeforeAnythingHappens) {
    refusedAtLoad = true;
    run("<CMD type=\"show\">First</CMD>\n<CMD type=\"pull\" body=\"dump\" "
        "file=\"../escape.bin\"/>\n");
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_NE(panel->status().find(L"The specified path is invalid."), std::wstring::npos)
        << panel->status();
    EXPECT_NE(panel->status().find(L"the step \"pull dump\" cannot use the file \"../escape.bin\":"), std::wstring::npos)
        << panel->status();
    // No command of the list began.
    for (const auto& line : panel->logs())
        EXPECT_EQ(line.find(L"Start <CMD/>"), std::wstring::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(opFolder().parent_path() / "escape0.bin"));
}

TEST_F(UtpUpdateTest, IdRangesFeedTheUniqueIdsAndAreWrittenBack) {
    writeProfile("");
    writeFile("ids.ini", "[SN]\r\nSTART=16\r\nEND=32\r\n[Values]\r\nSN=26\r\n");
    run("<CMD type=\"log\" file=\"ids.ini\" body=\"readRange:section=SN,\"/>\n"
        "<CMD type=\"log\" file=\"ids.ini\" body=\"readValue:section=Values,key=SN,\"/>\n" +
            findUpdater +
            "<CMD type=\"push\" body=\"GenNewUID $(sn)\"/>\n"
            "<CMD type=\"log\" file=\"ids.ini\" body=\"write:section=Values,$(SN)+=1,\"/>\n",
        0, {}, [](sim::usb::UpdaterDevice& device) { device.script("GenNewUID 0x1a", {sim::usb::UtpReply::pass()}); });
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_EQ(updaterRequests("GenNewUID 0x1a"), 1u);
    const std::wstring ini = platform::kernel::fromUtf8((opFolder() / "ids.ini").string());
    wchar_t value[32] = {};
    GetPrivateProfileStringW(L"Values", L"SN", L"", value, 32, ini.c_str());
    EXPECT_STREQ(value, L"0x1b");
    const auto ranges = utp().GetIdRanges();
    EXPECT_EQ(ranges[0].name, L"SN");
    EXPECT_EQ(ranges[0].lower, 16);
    EXPECT_EQ(ranges[0].upper, 32);
    EXPECT_EQ(ranges[0].current, 26);
    EXPECT_EQ(ranges[0].next, 27);
}

namespace {

struct LogCase {
    const char* name;
    const char* ini;
    const char* bodies;  // the log commands' bodies, "|" between them
    int expected;
};

class LogCommandTest : public UtpUpdateTest, public testing::WithParamInterface<LogCase> {};

}  // namespace

TEST_P(LogCommandTest, ResultOfTheLastCommand) {
    const LogCase& row = GetParam();
    writeProfile("");
    writeFile("ids.ini", row.ini);
    std::string commands;
    std::string bodies = row.bodies;
    for (std::size_t start = 0; start <= bodies.size();) {
        std::size_t end = bodies.find('|', start);
        if (end == std::string::npos) end = bodies.size();
        commands += "<CMD type=\"log\" file=\"ids.ini\" body=\"" + bodies.substr(start, end - start) + "\"/>\n";
        start = end + 1;
    }
    run(commands);
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    if (row.expected == 0) {
        EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    } else {
        EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
        EXPECT_FALSE(panel->awaitLog(platform::kernel::formatW(L"FAIL code=%d.", row.expected)).empty())
            << panel->status();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, LogCommandTest,
    testing::Values(
        LogCase{"ValueInRange", "[A]\r\nSTART=1\r\nEND=9\r\n[V]\r\nA=8\r\n", "readRange:section=A,|readValue:section=V,key=A,", 0},
        LogCase{"ValueAtUpperBound", "[A]\r\nSTART=1\r\nEND=9\r\n[V]\r\nA=9\r\n", "readRange:section=A,|readValue:section=V,key=A,",
                COpUtpUpdate::errorRange},
        LogCase{"UnknownKey", "[A]\r\nSTART=1\r\nEND=9\r\n", "readRange:section=A,|readValue:section=V,key=B,",
                COpUtpUpdate::errorLog},
        LogCase{"KeyWithoutComma", "[A]\r\nSTART=1\r\nEND=9\r\n", "readRange:section=A,|readValue:section=V,key=A",
                COpUtpUpdate::errorFormat},
        LogCase{"NoSection", "", "readValue:key=A,", COpUtpUpdate::errorFormat},
        LogCase{"WriteBeyondUpper", "[A]\r\nSTART=1\r\nEND=9\r\n[V]\r\nA=8\r\n",
                "readRange:section=A,|write:section=V,$(A)+=2,", COpUtpUpdate::errorRange},
        LogCase{"WriteUnknown", "", "write:section=V,$(Q)+=1,", COpUtpUpdate::errorLog},
        LogCase{"ElevenRanges", "",
                "readRange:section=a,section=b,section=c,section=d,section=e,section=f,section=g,section=h,"
                "section=i,section=j,section=k,",
                COpUtpUpdate::errorFormat},
        LogCase{"OtherBody", "", "nothing", 0}),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

TEST(UtpPullPath, ThePanelIndexGoesIntoTheFileName) {
    EXPECT_EQ(COpUtpUpdate::PullPath(L"C:\\ops\\dump.bin", 3), L"C:\\ops\\dump3.bin");
    EXPECT_EQ(COpUtpUpdate::PullPath(L"C:\\ops\\dump", 3), L"C:\\ops\\dump3");
    // A dot of a folder does not move the file elsewhere.
    EXPECT_EQ(COpUtpUpdate::PullPath(L"C:\\ops.v2\\dump", 0), L"C:\\ops.v2\\dump0");
    EXPECT_EQ(COpUtpUpdate::PullPath(L"/p/Op\\dump.tar.gz", 12), L"/p/Op\\dump.tar12.gz");
}

TEST(UtpReasons, EveryReasonAndTheUnknownOne) {
    EXPECT_STREQ(COpUtpUpdate::DeviceReason(-65519), L"Value beyonds range.");
    EXPECT_STREQ(COpUtpUpdate::DeviceReason(-104), L"UID is not in defective range.");
    EXPECT_STREQ(COpUtpUpdate::DeviceReason(1067), L"Reason is unknown");
}

namespace {

std::string bytesText(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Lists that start on a chip waiting in its ROM boot loader on the bulk pipes.
class UtpFromRomTest : public UtpUpdateTest {
protected:
    // A panel the test made already is kept.
    void runOnRom(const std::string& commands, int panelNumber = 0) {
        writeProfile(uclDocument(list(commands)));
        auto model = std::make_unique<sim::usb::RomBulkModel>();
        chip = model->sharedDevice();
        world->plug(root, portNumber, std::move(model));
        open();
        if (!panel) panel = std::make_unique<RecordingPanel>(panelNumber);
        operation = makeOperation(*panel);
        ASSERT_NE(operation, nullptr);
        operation->PostEvent(COperation::evStart);
    }
    std::shared_ptr<sim::usb::RomBootDevice> chip;
};

}  // namespace

namespace {

// The sample profile's list: the updater into the ROM, the firmware through it, the restart.
const std::string sampleList =
    "<CMD type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"1000\">Loading updater</CMD>\n"
    "<CMD type=\"jump\">Starting updater</CMD>\n" +
    findUpdater +
    "<CMD type=\"push\" body=\"erase\">Erasing</CMD>\n"
    "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing firmware</CMD>\n"
    "<CMD type=\"pull\" body=\"dump\" file=\"dump.bin\">Reading back</CMD>\n"
    "<CMD type=\"drop\" body=\"reboot\">Restarting</CMD>\n"
    "<CMD type=\"find\" body=\"Finished\" timeout=\"1000\">Waiting for the finished device</CMD>\n";

}  // namespace

TEST_F(UtpFromRomTest, TheSampleListBootsTheUpdaterAndFinishes) {
    writeProfile("");
    writeFile("updater.sb", updaterImage());
    const std::string image = firmware();
    writeFile("firmware.bin", image);
    runOnRom(sampleList, 1);
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_TRUE(readRunFile("dump1.bin") == image);
    EXPECT_EQ(panel->mainPosition(), 8);
    // The boot's load drove the secondary bar only.
    for (const auto& p : panel->progress()) {
        if (p.subMaximum > 0) {
            EXPECT_EQ(p.step, 0);
        }
    }
}

// A chip boots only firmware it can verify. Written bytes that are no such image leave it in its
// ROM at the restart: the panel fails, saying what came back in place of the finished device.
struct UnbootableFirmware {
    const char* name;
    std::string bytes;

    friend void PrintTo(const UnbootableFirmware& c, std::ostream* os) { *os << c.name; }
};

class UtpUnbootableFirmwareTest : public UtpFromRomTest, public testing::WithParamInterface<UnbootableFirmware> {};

TEST_P(UtpUnbootableFirmwareTest, FailsThePanelWithItsReason) {
    writeProfile("");
    writeFile("updater.sb", updaterImage());
    writeFile("firmware.bin", GetParam().bytes);
    runOnRom(sampleList);
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1})) << panel->status();
    const std::wstring said =
        L"Wrong device found.,the step \"Waiting for the finished device\" failed: The list waited for the "
        L"Finished state; the device on the port is in the BootStrap state.";
    EXPECT_EQ(panel->awaitLog(L"Panel A: "), L"Panel A: " + said + L"\r\n");
    // The read-back is the file as written: the chip refused it at its start, not at the write.
    EXPECT_TRUE(readRunFile("dump0.bin") == GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Images, UtpUnbootableFirmwareTest,
    testing::Values(UnbootableFirmware{"RandomBytes",
                                       [] {
                                           std::string bytes(1000, '\0');
                                           for (std::size_t i = 0; i < bytes.size(); ++i)
                                               bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
                                           return bytes;
                                       }()},
                    UnbootableFirmware{"CutShort", firmware().substr(0, 200000)}),
    [](const auto& info) { return std::string(info.param.name); });

// The chip may be back, in its ROM, before the list has begun to wait for it: the wait sees that
// it left and came back, and fails at once instead of at its time-out.
TEST_F(UtpFromRomTest, AChipBackInItsRomBeforeTheWaitBeginsFailsThePanelAtOnce) {
    writeProfile("");
    writeFile("updater.sb", updaterImage());
    writeFile("firmware.bin", std::string(1000, '\x42'));
    panel = std::make_unique<RecordingPanel>();
    RecordingPanel* const seen = panel.get();
    panel->holdOnText([seen](const std::wstring& text) {
        if (text == L"Waiting for the finished device")
            seen->awaitLog(L"UtpUpdate Event: DeviceArrival Msg: (null) DevState: BootStrap");
    });
    runOnRom(sampleList);
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1})) << panel->status();
    EXPECT_TRUE(panel->status().ends_with(L"The list waited for the Finished state; the device on the port is in "
                                          L"the BootStrap state."))
        << panel->status();
}

// A chip that comes back on the port while the run that failed on it is still ending belongs to
// that run: its arrival starts no second run, or a chip that refuses its firmware would be
// written again and again. Only an arrival after the run's end starts the list again.
TEST_F(UtpFromRomTest, AChipBackBeforeItsFailedRunHasEndedStartsNoSecondRun) {
    writeProfile("");
    panel = std::make_unique<RecordingPanel>();
    RecordingPanel* const seen = panel.get();
    Signal replugged;
    Signal heard;
    std::atomic<bool> failed{false};
    std::atomic<bool> pulled{false};
    std::atomic<DWORD> worker{0};
    panel->holdOnText([&, seen](const std::wstring& text) {
        if (text == L"Waiting for the finished device") {
            // The chip is back in its ROM before the wait begins: the wait fails at once.
            seen->awaitLog(L"UtpUpdate Event: DeviceArrival Msg: (null) DevState: BootStrap");
        } else if (text.starts_with(L"Wrong device found.") && !failed.exchange(true)) {
            // The run's worker, telling its failure: the chip is pulled out meanwhile.
            worker = GetCurrentThreadId();
            world->unplug(root, portNumber);
            replugged.await();
        } else if (text == L"Please connect device." && !pulled.exchange(true)) {
            // The operation's thread, hearing the chip go: it is plugged in again, and its arrival
            // reaches the operation before the failed run's worker has ended, and is handled after.
            const std::size_t before = forwardedArrivals();
            world->plug(root, portNumber, std::make_unique<sim::usb::RomBulkModel>());
            eventually([&] { return forwardedArrivals() > before; });
            replugged.raise();
            threadEnds(worker);
            heard.raise();
        }
    });
    runOnRom("<CMD type=\"reset\">Restarting</CMD>\n"
             "<CMD type=\"find\" body=\"Finished\" timeout=\"2\">Waiting for the finished device</CMD>\n");
    ASSERT_TRUE(heard.await(60s));
    // Every event posted before the kill has been handled once it returns.
    operation->Kill();
    const auto results = panel->results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    const std::wstring failure = panel->awaitLog(L"Panel A: Wrong device found.");
    EXPECT_TRUE(failure.ends_with(L"the device on the port is in the BootStrap state.\r\n")) << failure;
    // The arrival was heard, and started nothing.
    EXPECT_TRUE(eventually([&] { return panel->logsWith(L"DeviceArrival Msg: (null) DevState: BootStrap") == 2; }));
    EXPECT_EQ(panel->logsWith(L"Start processing"), 1u);
}

TEST_F(UtpFromRomTest, ReadWritesTheMemoryAndAFailedReadKeepsTheOldFile) {
    writeProfile("");
    writeFile("mem.bin", "old");
    world->faults(root, portNumber).add("silent-from=1");
    // The chip is waited for as long as the command's time-out.
    runOnRom("<CMD type=\"read\" file=\"mem.bin\" address=\"0x80000000\" Length=\"16\" timeout=\"2\"/>\n");
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_EQ(readFile("mem.bin"), "old");
}

TEST_F(UtpFromRomTest, ReadWritesTheChipsMemory) {
    writeProfile("");
    writeFile("mem.bin", "old");
    runOnRom("<CMD type=\"read\" file=\"mem.bin\" address=\"0x80000000\" Length=\"16\"/>\n");
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_TRUE(readFile("mem.bin") == bytesText(chip->memory(0x80000000, 16)));
    EXPECT_EQ(readFile("mem.bin").size(), 16u);
}

namespace {

std::string markedImage(testimages::ImageKind kind, std::size_t size = 3000) {
    std::string bytes(size, '\x5A');
    const auto marker = testimages::ImageMarker::bytes(kind);
    std::copy(marker.begin(), marker.end(), bytes.begin() + 16);
    return bytes;
}

std::string hidRecoveryState(usbids::UsbId id) {
    return "<STATE name=\"Recovery\" dev=\"HIDREC\"/>\n<DEV name=\"HIDREC\" vid=\"" +
           platform::kernel::formatA("%04x", id.vendorId) + "\" pid=\"" + platform::kernel::formatA("%04x", id.productId) +
           "\"/>\n";
}

// Lists that start on a chip whose recovery loader is a HID device.
class UtpFromHidTest : public UtpUpdateTest {
protected:
    void runOnHid(const std::string& commands, sim::usb::HidRecoveryDevice::Config config = {}) {
        writeProfile("");
        writeFile("pitc.sb", markedImage(testimages::ImageKind::programmingImage));
        writeFile("other.sb", markedImage(testimages::ImageKind::programmingImage, 2000));
        writeProfile(uclDocument(list(commands), hidRecoveryState(usbids::hidRecovery[config.chipKind - 1])));
        auto model = std::make_unique<sim::usb::HidRecoveryDevice>(config);
        chip = model.get();
        world->plug(root, portNumber, std::move(model));
        open();
        panel = std::make_unique<RecordingPanel>();
        operation = makeOperation(*panel);
        ASSERT_NE(operation, nullptr);
        operation->PostEvent(COperation::evStart);
    }
    sim::usb::HidRecoveryDevice* chip = nullptr;
};

const std::string hidAlternatives =
    "<CMD type=\"boot\" body=\"Recovery\" file=\"other.sb\" if=\"HabEnable\"/>\n"
    "<CMD type=\"boot\" body=\"Recovery\" file=\"pitc.sb\" if=\"HabDisable\"/>\n";

}  // namespace

TEST_F(UtpFromHidTest, TheAlternativeOfTheChipsSecurityModeIsLoaded) {
    sim::usb::HidRecoveryDevice::Config config;
    config.chipKind = 2;
    config.securityConfig = 0;  // security off: "HabDisable"
    runOnHid(hidAlternatives, config);
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_TRUE(bytesText(chip->downloaded()) == readFile("pitc.sb"));
    EXPECT_EQ(chip->mode(), sim::usb::HidRecoveryDevice::Mode::programmingImage);
}

TEST_F(UtpFromHidTest, TwoAlternativesThatDoNotMatchFail) {
    // A chip of the first kind reports no security mode: "HabEnable" matches, never "HabDisable".
    runOnHid("<CMD type=\"boot\" body=\"Recovery\" file=\"other.sb\" if=\"HabDisable\"/>\n"
             "<CMD type=\"boot\" body=\"Recovery\" file=\"pitc.sb\" if=\"HabDisable\"/>\n");
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_FALSE(panel->awaitLog(L"file=\"pitc.sb\" timeout=\"30\" onError=\"\" text=\"\" FAIL code=0x6.").empty());
    EXPECT_TRUE(chip->downloaded().empty());
}

TEST_F(UtpFromHidTest, TheMatchedAlternativeRunsAndTheNextIsSkipped) {
    runOnHid("<CMD type=\"boot\" body=\"Recovery\" file=\"pitc.sb\" if=\"HabEnable\"/>\n"
             "<CMD type=\"boot\" body=\"Recovery\" file=\"other.sb\" if=\"HabDisable\"/>\n");
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_TRUE(bytesText(chip->downloaded()) == readFile("pitc.sb"));
}

TEST_F(UtpFromHidTest, BurnAfterTheProgrammingImageStarted) {
    runOnHid("<CMD type=\"boot\" body=\"Recovery\" file=\"pitc.sb\"/>\n"
             "<CMD type=\"burn\" address=\"0x2000\" Length=\"0\"/>\n");
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_FALSE(panel->awaitLog(L"type=\"burn\" body=\"\" file=\"\" timeout=\"30\" onError=\"\" text=\"\" SUCCESS").empty());
}

TEST_F(UtpFromHidTest, ABurnTheDeviceRefusesGivesItsSenseCode) {
    // The programming image protects its lowest addresses: the failed status brings the sense.
    runOnHid("<CMD type=\"boot\" body=\"Recovery\" file=\"pitc.sb\"/>\n"
             "<CMD type=\"burn\" address=\"0x100\" Length=\"0\"/>\n");
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_FALSE(panel->awaitLog(L"type=\"burn\" body=\"\" file=\"\" timeout=\"30\" onError=\"\" text=\"\" FAIL "
                                 L"code=0x140012.")
                     .empty());
}

// A chip that answers the download with a failed status (5 here, with no sense code) reports that
// as its result, and a chip reported as failed goes no further: it stays in its recovery loader.
TEST_F(UtpFromHidTest, ADownloadTheChipFailsEndsWithTheDevicesResultAndLeavesTheChipAlone) {
    world->faults(root, portNumber).add("hid-status=5");
    writeProfile("");
    writeFile("updater.sb", markedImage(testimages::ImageKind::updater));
    runOnHid("<CMD type=\"boot\" body=\"Recovery\" file=\"updater.sb\"/>\n");
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_EQ(panel->status(), L"the step \"boot Recovery\" failed: The device ended the command with status 5.");
    EXPECT_TRUE(world->settle(10s));
    EXPECT_NE(world->modelAs<sim::usb::HidRecoveryDevice>(root, portNumber), nullptr);
}

// A recovery loader that stops answering fails the load once the time-out its command gives has
// passed (the clock moves only as the test moves it), not the transport's own 30 s.
TEST_F(UtpFromHidTest, ASilentLoaderFailsTheLoadWhenTheCommandsTimeOutHasPassed) {
    world->faults(root, portNumber).add("hid-silent-from=1");
    writeProfile("");
    writeFile("pitc.sb", markedImage(testimages::ImageKind::programmingImage));
    writeProfile(uclDocument(list("<CMD type=\"boot\" body=\"Recovery\" file=\"pitc.sb\" timeout=\"10\"/>\n"),
                             hidRecoveryState(usbids::hidRecovery[0])));
    world->plug(root, portNumber, std::make_unique<sim::usb::HidRecoveryDevice>());
    open();
    panel = std::make_unique<RecordingPanel>();
    operation = makeOperation(*panel);
    ASSERT_NE(operation, nullptr);
    platform::kernel::ManualClockScope& clock = useManualClock(1000);
    operation->PostEvent(COperation::evStart);
    ASSERT_FALSE(panel->awaitLog(L"Start <CMD/> type=\"boot\"").empty());
    // The clock moves only while a thread sleeps on it; the result may come at any turn, after
    // which no thread sleeps again.
    std::uint64_t advanced = 0;
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (panel->results().empty() && advanced < 12000) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit)
            << "neither a result nor a thread asleep on the clock after " << advanced << " ms";
        if (clock.sleepersWithin(1, 20ms)) {
            clock.advance(250);
            advanced += 250;
        }
        panel->awaitResults(1, 20ms);
    }
    const auto results = panel->results();
    ASSERT_EQ(results.size(), 1u) << "no result after " << advanced << " ms";
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_GE(advanced, 10000u);
    const std::wstring status = panel->status();
    const std::wstring told = L"The semaphore timeout period has expired.";
    EXPECT_EQ(status.substr(status.size() - std::min(status.size(), told.size())), told)
        << platform::kernel::toUtf8(status);
}

TEST_F(UtpUpdateTest, BootLoadsTheImageIntoAChipRomSeenAsHid) {
    testimages::IvtImage image;
    image.self = 0x00907400;
    image.ivtOffset = 0x400;
    image.codeOffset = 0x1000;
    image.size = 0x1400;
    image.kind = testimages::ImageKind::updater;
    image.dcd = testimages::DcdBuilder().write(0x021B0000, 1).bytes();
    writeProfile("");
    writeFile("updater.sb", bytesText(image.bytes()));
    writeProfile(uclDocument(list("<CMD type=\"boot\" body=\"Recovery\" file=\"updater.sb\" timeout=\"1000\"/>\n"),
                             "<STATE name=\"Recovery\" dev=\"ROMHID\"/>\n<DEV name=\"ROMHID\" vid=\"" +
                                 platform::kernel::formatA("%04x", usbids::romHid[0].vendorId) + "\" pid=\"" +
                                 platform::kernel::formatA("%04x", usbids::romHid[0].productId) + "\"/>\n"));
    world->plug(root, portNumber, std::make_unique<sim::usb::RomHidModel>());
    open();
    panel = std::make_unique<RecordingPanel>();
    operation = makeOperation(*panel);
    ASSERT_NE(operation, nullptr);
    operation->PostEvent(COperation::evStart);
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_FALSE(panel->awaitLog(L"type=\"boot\" body=\"Recovery\" file=\"updater.sb\" timeout=\"1000\" onError=\"\" "
                                 L"text=\"\" SUCCESS code=0x0.")
                     .empty());
}

TEST_F(UtpUpdateTest, ADevicePluggedInAfterStartRunsTheList) {
    writeProfile(uclDocument(list("<CMD type=\"find\" body=\"Recovery\" timeout=\"1000\"/>\n")));
    open();
    panel = std::make_unique<RecordingPanel>();
    operation = makeOperation(*panel);
    operation->PostEvent(COperation::evStart);
    ASSERT_TRUE(eventually([&] { return panel->sawText(L"Please connect device."); }));
    world->plug(root, portNumber, recoveryModel());
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_FALSE(panel->awaitLog(L"UtpUpdate Event: DeviceArrival Msg: (null) DevState: Recovery").empty());
}

// A chip is never touched for a file the list cannot send: the profile refuses such a list at
// load, and should the file go after the load, the run checks the files again before the first
// command, and the failure names the command with its file.
class UtpFileCheckTest : public UtpFromRomTest {
protected:
    // Runs the sample list with the firmware file as given (none when null); the run must fail
    // with the system text, naming the file, before any command reached the chip.
    void expectRefused(const char* firmware, const std::wstring& endsWith) {
        refusedAtLoad = true;
        writeProfile("");
        writeFile("updater.sb", updaterImage());
        if (firmware)
            writeFile("firmware.bin", firmware);
        runOnRom(
            "<CMD type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"1000\">Loading "
            "updater</CMD>\n"
            "<CMD type=\"jump\">Starting updater</CMD>\n" +
            findUpdater +
            "<CMD type=\"push\" body=\"erase\">Erasing</CMD>\n"
            "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing "
            "firmware</CMD>\n");
        auto results = panel->awaitResults(1, 60s);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
        const std::wstring status = panel->status();
        EXPECT_NE(status.find(L"the step \"Writing firmware\" cannot use the file \"firmware.bin\":"),
                  std::wstring::npos)
            << status;
        ASSERT_GE(status.size(), endsWith.size());
        EXPECT_EQ(status.substr(status.size() - endsWith.size()), endsWith) << status;
        EXPECT_FALSE(
            panel
                ->awaitLog(
                    L"Panel A: the step \"Writing firmware\" cannot use the file \"firmware.bin\":")
                .empty());
        EXPECT_TRUE(chip->commands().empty()) << "the chip was touched";
    }
};

TEST_F(UtpFileCheckTest, AMissingFirmwareFailsTheRunBeforeTheChipIsTouched) {
    expectRefused(nullptr, L"The system cannot find the file specified.");
}

TEST_F(UtpFileCheckTest, AnEmptyFirmwareFailsTheRunBeforeTheChipIsTouched) {
    expectRefused("", L"The file is empty.");
}

// A stopped run can leave the chip in its updater, from which the list cannot start: Start (or
// the chip's arrival after a Start) says so at once instead of waiting for good.
class UtpRefusalTest : public UtpUpdateTest {
protected:
    // Starts a list on the port as it is now.
    void startHere() {
        writeProfile(uclDocument(list(findUpdater + "<CMD type=\"push\" body=\"erase\"/>\n")));
        open();
        panel = std::make_unique<RecordingPanel>();
        operation = makeOperation(*panel);
        ASSERT_NE(operation, nullptr);
        operation->PostEvent(COperation::evStart);
    }
    // The run failed once, saying why.
    void expectRefused() {
        auto results = panel->awaitResults(1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
        EXPECT_EQ(panel->status(),
                  L"Wrong device found.,The chip runs the updater an earlier run loaded, not its ROM: its "
                  L"update did not finish. Reset or replug it to run the list again. ");
        EXPECT_FALSE(
            panel->awaitLog(L"Panel A: Wrong device found.,The chip runs the updater an earlier run loaded").empty());
        // Nothing after it adds a result (the volume's arrival after the device's own).
        operation->Kill();
        EXPECT_EQ(panel->results().size(), 1u);
    }
};

TEST_F(UtpRefusalTest, AStartOnAChipLeftInItsUpdaterFailsAndSaysWhy) {
    world->plug(root, portNumber, std::make_unique<sim::usb::UpdaterModel>());
    startHere();
    expectRefused();
}

TEST_F(UtpRefusalTest, AChipThatArrivesInItsUpdaterAfterStartFailsAndSaysWhy) {
    startHere();
    ASSERT_TRUE(eventually([&] { return panel->sawText(L"Please connect device."); }));
    world->plug(root, portNumber, std::make_unique<sim::usb::UpdaterModel>());
    expectRefused();
}

// One result per run: a Stop after the run failed reports nothing more.
TEST_F(UtpUpdateTest, AStopAfterAFailureReportsNothingMore) {
    run("<CMD type=\"push\" body=\"erase\"/>\n");
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    operation->PostEvent(COperation::evStop);
    // Every event posted before the kill has been handled once it returns.
    operation->Kill();
    EXPECT_EQ(panel->results().size(), 1u);
    for (const auto& line : panel->logs())
        EXPECT_EQ(line.find(L"Operation stopped by user."), std::wstring::npos);
}

// A chip that comes back after a run has told its result starts the list again by its arrival; a
// Stop then stops that run as it stops one the Start key began.
TEST_F(UtpUpdateTest, AStopEndsTheRunAReturningChipStarted) {
    const std::wstring waiting = L"Start <CMD/> type=\"find\"";
    const auto waits = [&] {
        const auto logs = panel->logs();
        return std::count_if(logs.begin(), logs.end(), [&](const std::wstring& line) {
            return line.find(waiting) != std::wstring::npos;
        });
    };
    run("<CMD type=\"find\" body=\"Finished\" timeout=\"100000\"/>\n");
    ASSERT_FALSE(panel->awaitLog(waiting).empty());
    operation->PostEvent(COperation::evStop);
    ASSERT_EQ(panel->awaitResults(1).size(), 1u);
    world->unplug(root, portNumber);
    world->plug(root, portNumber, recoveryModel());
    ASSERT_TRUE(eventually([&] { return waits() == 2; }));
    operation->PostEvent(COperation::evStop);
    const auto results = panel->awaitResults(2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], (RecordingPanel::Result{ostrel::panelResult, 2})) << panel->status();
}

// A Start that comes while a run's worker still ends is held for that end; a Stop in between
// drops it with the run it stops: no list starts after the stop, and the stop is told once.
TEST_F(UtpUpdateTest, AStopDropsAStartHeldForTheRunsEnd) {
    const std::wstring waiting = L"Start <CMD/> type=\"find\"";
    run("<CMD type=\"find\" body=\"Finished\" timeout=\"100000\"/>\n");
    ASSERT_FALSE(panel->awaitLog(waiting).empty());
    operation->PostEvent(COperation::evStart);
    operation->PostEvent(COperation::evStop);
    const auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 2})) << panel->status();
    ASSERT_TRUE(eventually([&] { return !operation->IsWorking(); }));
    // The chip's leaving is handled after the worker's end.
    world->unplug(root, portNumber);
    ASSERT_TRUE(eventually([&] { return panel->logsWith(L"Event: DeviceRemoval") == 1; }));
    EXPECT_EQ(panel->logsWith(waiting), 1u);
    EXPECT_EQ(panel->results().size(), 1u);
}
