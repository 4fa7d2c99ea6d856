// The ROM update operation end to end: its command list on the worker, its waits woken by the
// event thread, its stop rules, over the real device manager and the simulated world.

#include <gtest/gtest.h>

#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/RomModels.h"
#include "tool/app/COpKtRomUpdate.h"
#include "tool/app/tests/OperationFixture.h"

using namespace optest;

namespace {

std::string romList(const std::string& commands) {
    return "<LIST name=\"Rom\" desc=\"Programming the flash\">\n" + commands + "</LIST>\n";
}

class RomUpdateTest : public OperationFixture {
protected:
    // The list on a chip-ROM device of the port, started (`refused`: see OperationFixture::open).
    void run(const std::string& commands, bool refused = false) {
        writeProfile(uclDocument(romList(commands)), "KT_UPDATE", "Rom");
        world->plug(root, portNumber, romBulkModel());
        open(refused);
        panel = std::make_unique<RecordingPanel>();
        operation = makeOperation(*panel);
        ASSERT_NE(operation, nullptr);
        operation->PostEvent(COperation::evStart);
    }
    COpKtRomUpdate& rom() { return dynamic_cast<COpKtRomUpdate&>(*operation); }
    std::size_t logsWith(const std::wstring& part) { return panel->logsWith(part); }

    std::unique_ptr<RecordingPanel> panel;
    OperationPtr operation;
};

}  // namespace

TEST_F(RomUpdateTest, CommandsOfOtherListsSucceedWithoutTouchingTheDevice) {
    run("<CMD type=\"show\">One</CMD>\n<CMD type=\"push\" body=\"erase\"/>\n<CMD type=\"pull\" file=\"x\"/>\n"
        "<CMD type=\"drop\"/>\n<CMD type=\"format\"/>\n<CMD type=\"Boot\" file=\"missing.sb\"/>\n",
        true);
    // A type the operation does not know is refused when the profile is loaded...
    EXPECT_EQ(profile.GetOperations().front()->GetStatusText(),
              L"Operation error: Unknown command in " + shownInOpFolder("ucl.xml") +
                  L": type=\"Boot\" body=\"\" file=\"missing.sb\" timeout=\"30\" onError=\"\" text=\"\".");
    // ...and the operation itself passes over it.
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_EQ(operation->GetProgressTotal(), 12);
    EXPECT_EQ(panel->mainPosition(), 12);
    EXPECT_EQ(panel->runTimes(), 1);
    EXPECT_TRUE(operation->IsActive());
    EXPECT_EQ(rom().GetOpState(), COpKtRomUpdate::opComplete);
    EXPECT_FALSE(panel->awaitLog(L"Panel A Finished processing Rom <LIST/> : SUCCESS code=0.\r\n").empty());
    EXPECT_EQ(panel->awaitLog(L"type=\"show\""),
              L"Panel A Start <CMD/> type=\"show\" body=\"\" file=\"\" timeout=\"30\" onError=\"\" text=\"One\".\r\n");
    // Every line of a ROM list is numbered.
    EXPECT_EQ(panel->numberedLogCount(), panel->logs().size());
}

TEST_F(RomUpdateTest, AFindThatTimesOutFailsWithTheUpdaterErrorText) {
    run("<CMD type=\"find\" body=\"RamKernel\" timeout=\"5\"/>\n<CMD type=\"show\"/>\n");
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_EQ(panel->status(),
              L"Updater Error 0xffff0000 (-65536) - the step \"find RamKernel\" failed: The semaphore timeout period has "
              L"expired.");
    EXPECT_EQ(panel->mainPosition(), 0);
    // After the report the operation is invalid and inactive.
    EXPECT_TRUE(eventually([&] { return !operation->IsActive(); }));
    EXPECT_TRUE(eventually([&] { return rom().GetOpState() == COpKtRomUpdate::opInvalid; }));
    EXPECT_FALSE(panel->awaitLog(L"Finished processing Rom <LIST/> : FAIL code=-65536.").empty());
    EXPECT_EQ(logsWith(L"type=\"show\""), 0u);
}

TEST_F(RomUpdateTest, IgnoredFailureGoesOn) {
    run("<CMD type=\"find\" body=\"RamKernel\" timeout=\"5\" onError=\"ignore\"/>\n<CMD type=\"show\"/>\n");
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0}));
    EXPECT_EQ(panel->mainPosition(), 4);
}

TEST_F(RomUpdateTest, AStopIsReportedAtOnceAndTheListRunsToItsEndSilently) {
    run("<CMD type=\"find\" body=\"RamKernel\" timeout=\"50\"/>\n");
    ASSERT_FALSE(panel->awaitLog(L"Start <CMD/> type=\"find\"").empty());
    operation->PostEvent(COperation::evStop);
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 2}));
    EXPECT_EQ(panel->status(), L"Operation stopped by user.");
    // The list still ends with its log line, but reports nothing more.
    EXPECT_FALSE(panel->awaitLog(L"Finished processing Rom <LIST/> : FAIL code=-65536.").empty());
    operation->Kill();
    EXPECT_EQ(panel->results().size(), 1u);
    EXPECT_EQ(panel->runTimes(), 0);
}

TEST_F(RomUpdateTest, AStartWhileTheListStillRunsWaitsForItsEnd) {
    run("<CMD type=\"find\" body=\"RamKernel\" timeout=\"50\"/>\n");
    ASSERT_FALSE(panel->awaitLog(L"Start <CMD/> type=\"find\"").empty());
    operation->PostEvent(COperation::evStop);
    operation->PostEvent(COperation::evStart);
    // The stopped run ends silently; then the second one runs and reports.
    auto results = panel->awaitResults(2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 2}));
    EXPECT_EQ(results[1], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_EQ(logsWith(L"Start processing Rom <LIST/>"), 2u);
}

TEST_F(RomUpdateTest, KillEndsAWaitingFindAtOnce) {
    run("<CMD type=\"find\" body=\"RamKernel\" timeout=\"100000\"/>\n<CMD type=\"show\"/>\n");
    ASSERT_FALSE(panel->awaitLog(L"Start <CMD/> type=\"find\"").empty());
    operation->Kill();
    EXPECT_TRUE(operation->HasEnded());
    EXPECT_TRUE(panel->results().empty());
    EXPECT_FALSE(operation->IsActive());
    EXPECT_EQ(logsWith(L"type=\"show\""), 0u);
}

// The profile refuses such a list at load; the run refuses it too, should it be run all the same.
TEST_F(RomUpdateTest, FileNamesOutsideTheFolderAreRefused) {
    refusedAtLoad = true;
    run("<CMD type=\"init\" file=\"../meminit.xml\"/>\n");
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    // Refused before the list's first command, naming the file.
    EXPECT_EQ(panel->status(),
              L"Updater Error 0xa1 (161) - The specified path is invalid. (../meminit.xml)");
    EXPECT_EQ(logsWith(L"Start <CMD/>"), 0u);
}

TEST(RomKernelCommands, BodiesNameTheirCodesIgnoringCase) {
    EXPECT_EQ(COpKtRomUpdate::RklCommandCode(L"flashinit"), 1);
    EXPECT_EQ(COpKtRomUpdate::RklCommandCode(L"SwapBI"), 0x302);
    EXPECT_EQ(COpKtRomUpdate::RklCommandCode(L"FLASHBBT"), 0x303);
    EXPECT_EQ(COpKtRomUpdate::RklCommandCode(L"FlashInterleave"), 0x304);
    EXPECT_EQ(COpKtRomUpdate::RklCommandCode(L"FlashLBA"), 0x305);
    EXPECT_EQ(COpKtRomUpdate::RklCommandCode(L"Format"), 0);
}

namespace {

const char* memoryScript =
    "<?xml version=\"1.0\"?>\n<MEMINIT>\n<CMD addr=\"0x80000000\" data=\"0x00000001\" format=\"32\"/>\n</MEMINIT>\n";

std::string text(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The ROM list through a chip's boot loader on its bulk pipes.
class RomChipTest : public RomUpdateTest {
protected:
    void runOnChip(const std::string& commands, sim::usb::RomBootDevice::Config config = {},
                   std::size_t imageSize = 2 * 1024 * 1024 + 512 * 1024) {
        writeProfile("", "KT_UPDATE", "Rom");
        writeFile("meminit.xml", memoryScript);
        std::string kernel = text(testimages::ramKernelImage(64 * 1024));
        kernel.resize(std::min(kernel.size(), kernelBytes));
        writeFile("kernel.bin", kernel);
        image = text(testimages::markedComponent(testimages::ImageKind::firmware, imageSize));
        writeFile("image.nb0", image);
        writeProfile(uclDocument(romList(commands)), "KT_UPDATE", "Rom");
        auto model = std::make_unique<sim::usb::RomBulkModel>(config);
        chip = model->sharedDevice();
        world->plug(root, portNumber, std::move(model));
        open();
        panel = std::make_unique<RecordingPanel>();
        operation = makeOperation(*panel);
        ASSERT_NE(operation, nullptr);
        operation->PostEvent(COperation::evStart);
    }

    // Where the kernel file is cut (the whole kernel when larger).
    std::size_t kernelBytes = std::string::npos;
    std::shared_ptr<sim::usb::RomBootDevice> chip;
    std::string image;
};

const std::string sampleList =
    "<CMD type=\"find\" body=\"BootStrap\" timeout=\"1000\">Waiting for the ROM</CMD>\n"
    "<CMD type=\"init\" file=\"meminit.xml\">Initialising memory</CMD>\n"
    "<CMD type=\"load\" file=\"kernel.bin\" address=\"0x80100000\" loadSection=\"APP\" setSection=\"APP\">Loading "
    "the RAM kernel</CMD>\n"
    "<CMD type=\"jump\">Starting the RAM kernel</CMD>\n"
    "<CMD type=\"rklCmd\" body=\"flashinit\">Preparing the flash</CMD>\n"
    "<CMD type=\"program\" file=\"image.nb0\" address=\"0\">Programming the flash</CMD>\n";

}  // namespace

TEST_F(RomChipTest, TheSampleListLoadsTheKernelAndProgramsTheFlash) {
    runOnChip(sampleList);
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_EQ(panel->mainPosition(), 12);
    EXPECT_EQ(panel->runTimes(), 1);
    EXPECT_TRUE(text(chip->flash(0, image.size())) == image);
    EXPECT_TRUE(panel->sawText(L"Programming the flash"));
    // Loads and programming drive the secondary bar only: their step is 0.
    bool secondary = false;
    for (const auto& p : panel->progress()) {
        if (p.subMaximum > 0) {
            secondary = true;
            EXPECT_EQ(p.step, 0);
        }
    }
    EXPECT_TRUE(secondary);
    EXPECT_FALSE(panel->awaitLog(L"Finished <CMD/> type=\"rklCmd\" body=\"flashinit\"").empty());
    EXPECT_FALSE(panel->awaitLog(L"Panel A Finished processing Rom <LIST/> : SUCCESS code=0.").empty());
}

TEST_F(RomChipTest, AnImageLargerThanTheFlashIsRefused) {
    sim::usb::RomBootDevice::Config config;
    config.flashKilobytes = 1024;
    // One byte too many: the last block would be written past the flash.
    runOnChip(sampleList, config, 1024 * 1024 + 1);
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_EQ(panel->status(), L"Updater Error 0x6f (111) - the step \"Programming the flash\" failed: The image "
                               L"(1048577 bytes) is larger than the chip's flash (1048576 bytes, 1024 KB).");
}

// A kernel file cut short is loaded as given, but the chip refuses to start it: the run fails at
// the start with the reason, and the flash is not touched.
TEST_F(RomChipTest, AKernelCutShortFailsAtItsStartWithTheReason) {
    kernelBytes = 30000;
    runOnChip(sampleList);
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_EQ(panel->status(), L"Updater Error 0x6 (6) - the step \"Starting the RAM kernel\" failed: The chip "
                               L"refused to start the image it was loaded with: the image failed the chip's check (it "
                               L"is cut short, or no image for this chip).");
    EXPECT_FALSE(panel->awaitLog(L"Finished <CMD/> type=\"jump\" body=\"\" file=\"\" timeout=\"30\" onError=\"\" "
                                 L"text=\"Starting the RAM kernel\" FAIL code=6.")
                     .empty());
    EXPECT_FALSE(chip->kernelRunning());
    EXPECT_EQ(chip->flash(0, 16), std::vector<BYTE>(16, 0));
}

// A chip still running the kernel a run started does not answer as its ROM: Start says so at
// once, as for a chip left in its updater, instead of waiting for the ROM until the time-out.
TEST_F(RomChipTest, AStartOnAChipRunningItsKernelSaysWhatToDo) {
    runOnChip("<CMD type=\"find\" body=\"BootStrap\" timeout=\"1000\"/>\n"
              "<CMD type=\"load\" file=\"kernel.bin\" address=\"0x80100000\" loadSection=\"APP\" "
              "setSection=\"APP\"/>\n<CMD type=\"jump\"/>\n");
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    ASSERT_TRUE(chip->kernelRunning());
    operation->PostEvent(COperation::evStart);
    results = panel->awaitResults(2, 60s);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], (RecordingPanel::Result{ostrel::panelResult, 1}));
    // What the chip answered is said too: the kernel's status, not a word its ROM gives.
    EXPECT_EQ(panel->status(), L"The chip runs the RAM kernel an earlier run loaded, not its ROM: it is already "
                               L"loaded. Reset or replug it to run the list again. It answered the status request "
                               L"with 0x00000000, where its ROM gives its security mode (0x12343412 or 0x56787856).");
    EXPECT_EQ(logsWith(L"Start processing Rom <LIST/>"), 1u);
}

// A chip that leaves during a load ends the run with what happened to it: 1167 and its text. The
// number the command made of it (1, a refused download) would name a refusal the chip never made.
TEST_F(RomChipTest, AChipThatLeavesDuringALoadEndsTheRunAsNotConnected) {
    world->faults(root, portNumber).add("unplug-at-transfer=3");
    runOnChip("<CMD type=\"find\" body=\"BootStrap\" timeout=\"1000\"/>\n"
              "<CMD type=\"load\" file=\"kernel.bin\" address=\"0x80100000\" loadSection=\"APP\" "
              "setSection=\"APP\"/>\n");
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_EQ(panel->status(), L"Updater Error 0x48f (1167) - the step \"load\" failed: The device is not connected.");
}

TEST_F(RomChipTest, AnImageThatFitsTheFlashExactlyIsProgrammed) {
    sim::usb::RomBootDevice::Config config;
    config.flashKilobytes = 1024;
    runOnChip(sampleList, config, 1024 * 1024);
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
}

TEST_F(RomChipTest, AKernelThatStartsWithoutLeavingDoesNotWakeTheWait) {
    // After the jump the chip answers as a RAM kernel without disconnecting: the wait ends at its
    // time-out with a direct look, which finds the awaited state.
    runOnChip(
        "<CMD type=\"load\" file=\"kernel.bin\" address=\"0x80100000\" loadSection=\"APP\" setSection=\"APP\"/>\n"
        "<CMD type=\"jump\"/>\n<CMD type=\"find\" body=\"RamKernel\" timeout=\"30\"/>\n");
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
    EXPECT_EQ(dynamic_cast<CUpdateOperation&>(*operation).GetDeviceState(), UCL::stateRamKernel);
}

TEST_F(RomChipTest, TheRomItselfIsInTheBootStrapState) {
    runOnChip("<CMD type=\"show\"/>\n");
    panel->awaitResults(1);
    EXPECT_EQ(dynamic_cast<CUpdateOperation&>(*operation).GetDeviceState(), UCL::stateBootStrap);
}

TEST_F(RomUpdateTest, AChipPluggedInAfterStartRunsTheList) {
    writeProfile(uclDocument(romList("<CMD type=\"find\" body=\"BootStrap\" timeout=\"1000\"/>\n")), "KT_UPDATE", "Rom");
    open();
    panel = std::make_unique<RecordingPanel>();
    operation = makeOperation(*panel);
    operation->PostEvent(COperation::evStart);
    ASSERT_TRUE(eventually([&] { return panel->sawText(L"Please connect device."); }));
    world->plug(root, portNumber, std::make_unique<sim::usb::RomBulkModel>());
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel->status();
}

// The list's files are checked before its first command; the failure names the missing one.
TEST_F(RomUpdateTest, AMissingImageFailsTheRunBeforeItsFirstCommand) {
    // The profile refuses it at load; an image that goes after the load is still caught.
    refusedAtLoad = true;
    run("<CMD type=\"show\">First</CMD>\n"
        "<CMD type=\"load\" file=\"kernel.bin\" address=\"0x10000000\" loadSection=\"APP\" "
        "setSection=\"APP\"/>\n");
    auto results = panel->awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_EQ(panel->status(),
              L"Updater Error 0x2 (2) - The system cannot find the file specified. (kernel.bin)");
    EXPECT_FALSE(panel
                     ->awaitLog(L"Panel A: Updater Error 0x2 (2) - The system cannot find the file "
                                L"specified. (kernel.bin)")
                     .empty());
    EXPECT_EQ(logsWith(L"type=\"show\""), 0u);
}
