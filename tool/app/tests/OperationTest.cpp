// The operations model end to end: operations on their own threads over the real device manager
// and the simulated world, reporting to a panel with real windows on another thread.

#include <gtest/gtest.h>

#include "platform/kernel/Threads.h"
#include "sim/usb/RomModels.h"
#include "tool/app/COpKtRomUpdate.h"
#include "tool/app/COpUtpUpdate.h"
#include "tool/app/tests/OperationFixture.h"

using namespace optest;

namespace {

using Factory = std::function<std::unique_ptr<sim::usb::UsbDeviceModel>()>;

struct StateCase {
    const char* name;
    const char* keyword;
    Factory device;  // null: nothing on the port
    std::string extraStates;
    int expected;
};

std::string hex(std::uint16_t value) { return platform::kernel::formatA("%04x", value); }

// A Recovery state that names the HID recovery device, written after the default one (the later
// STATE of a name wins).
std::string hidRecoveryState() {
    return "<STATE name=\"Recovery\" dev=\"HIDREC\"/>\n<DEV name=\"HIDREC\" vid=\"" +
           hex(usbids::hidRecovery[0].vendorId) + "\" pid=\"" + hex(usbids::hidRecovery[0].productId) + "\"/>\n";
}

std::string romHidState() {
    return "<STATE name=\"Recovery\" dev=\"ROMHID\"/>\n<DEV name=\"ROMHID\" vid=\"" + hex(usbids::romHid[0].vendorId) +
           "\" pid=\"" + hex(usbids::romHid[0].productId) + "\"/>\n";
}

const std::string updateList = "<LIST name=\"Update\" desc=\"Updating\">\n<CMD type=\"show\"/>\n</LIST>\n";

class DeviceStateTest : public OperationFixture, public testing::WithParamInterface<StateCase> {};

}  // namespace

TEST_P(DeviceStateTest, ThePortsDeviceGivesTheState) {
    const StateCase& row = GetParam();
    writeProfile(uclDocument(updateList, row.extraStates), row.keyword);
    if (row.device) world->plug(root, portNumber, row.device());
    open();
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    ASSERT_NE(operation, nullptr);
    auto* update = dynamic_cast<CUpdateOperation*>(operation.get());
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(eventually([&] { return update->GetDeviceState() == row.expected; }, 5s))
        << row.name << ": state " << update->GetDeviceState();
}

INSTANTIATE_TEST_SUITE_P(
    EveryClass, DeviceStateTest,
    testing::Values(
        StateCase{"UtpNothing", "UTP_UPDATE", nullptr, "", UCL::stateDisconnected},
        StateCase{"UtpRecovery", "UTP_UPDATE", recoveryModel, "", UCL::stateRecovery},
        StateCase{"UtpRecoveryNotNamed", "UTP_UPDATE", recoveryModel, hidRecoveryState(), 9},
        StateCase{"UtpHidRecovery", "UTP_UPDATE", [] { return hidModel(usbids::hidRecovery[0]); },
                  hidRecoveryState(), UCL::stateRecovery},
        StateCase{"UtpHidNotNamed", "UTP_UPDATE", [] { return hidModel(usbids::hidRecovery[0]); }, "", 9},
        StateCase{"UtpRomHid", "UTP_UPDATE", [] { return hidModel(usbids::romHid[0]); }, romHidState(),
                  UCL::stateRecovery},
        StateCase{"UtpRomBulk", "UTP_UPDATE", [] { return romBulkModel(); }, "", UCL::stateBootStrap},
        StateCase{"UtpRomBulkOtherChip", "UTP_UPDATE", [] { return romBulkModel(usbids::romBulk(3)); }, "", 9},
        StateCase{"UtpUpdater", "UTP_UPDATE", [] { return std::make_unique<sim::usb::UpdaterModel>(); }, "",
                  UCL::stateUpdater},
        StateCase{"UtpUserMscBeforeUpdater", "UTP_UPDATE",
                  [] { return std::make_unique<sim::usb::UpdaterModel>(); },
                  "<STATE name=\"UserMsc\" dev=\"UPD\"/>\n", UCL::stateUserMsc},
        StateCase{"UtpFinishedWhateverItsIds", "UTP_UPDATE", finishedModel, "", UCL::stateFinished},
        StateCase{"RomNothing", "KT_UPDATE", nullptr, "", UCL::stateDisconnected},
        StateCase{"RomFinished", "KT_UPDATE", finishedModel, "", 9},
        StateCase{"RomRecovery", "KT_UPDATE", recoveryModel, "", 9},
        StateCase{"RomBulkOtherChip", "KT_UPDATE", [] { return romBulkModel(usbids::romBulk(3)); }, "", 9}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

namespace {

class OperationModelTest : public OperationFixture {
protected:
    void SetUp() override { writeProfile(uclDocument(updateList)); }
};

}  // namespace

TEST_F(OperationModelTest, StartWithoutADeviceAsksForOneAndWaits) {
    open();
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    ASSERT_NE(operation, nullptr);
    operation->PostEvent(COperation::evStart);
    ASSERT_TRUE(eventually([&] { return panel.sawText(L"Please connect device."); }));
    EXPECT_EQ(panel.progress().back().step, CUpdateOperation::progressReset);
    EXPECT_EQ(dynamic_cast<CUpdateOperation&>(*operation).GetOpState(), CUpdateOperation::opWaitingForDevice);
    EXPECT_TRUE(panel.results().empty());
}

TEST_F(OperationModelTest, StartOnAnUnrecognisedDeviceTellsThePanel) {
    world->plug(root, portNumber, romBulkModel(usbids::romBulk(3)));
    open();
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    operation->PostEvent(COperation::evStart);
    auto results = panel.awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelUnrecognised, 2}));
    EXPECT_TRUE(panel.sawText(L"Unrecognized device."));
    EXPECT_EQ(dynamic_cast<CUpdateOperation&>(*operation).GetOpState(), CUpdateOperation::opInvalid);
}

TEST_F(OperationModelTest, StartOnAFinishedDeviceMarksTheBar) {
    world->plug(root, portNumber, finishedModel());
    open();
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    operation->PostEvent(COperation::evStart);
    auto results = panel.awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelFinished, 0}));
    ASSERT_TRUE(panel.sawText(L"burned device, please plug out."));
    EXPECT_EQ(panel.progress().back().step, CUpdateOperation::progressFinished);
}

TEST_F(OperationModelTest, KillOnAnIdleOperationEndsItsThreadQuietly) {
    open();
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    operation->Kill();
    EXPECT_TRUE(operation->HasEnded());
    EXPECT_EQ(operation->Join(), 0u);
    EXPECT_TRUE(panel.results().empty());
    EXPECT_TRUE(panel.progress().empty());
    operation->Kill();  // again: nothing
}

TEST_F(OperationModelTest, StopReportsOnceAndNotWhenComplete) {
    open();
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    operation->PostEvent(COperation::evStop);
    operation->PostEvent(COperation::evStop);
    auto results = panel.awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 2}));
    EXPECT_NE(panel.status().find(L"Operation stopped by user."), std::wstring::npos) << panel.status();
    const std::wstring line = panel.awaitLog(L"Operation stopped by user.");
    EXPECT_EQ(line.rfind(L"Panel A: ", 0), 0u) << line;
    // The second stop found the operation complete.
    operation->Kill();
    EXPECT_EQ(panel.results().size(), 1u);
    EXPECT_EQ(dynamic_cast<CUpdateOperation&>(*operation).GetOpState(), COpUtpUpdate::opComplete);
}

TEST_F(OperationModelTest, InvalidEventsReportAFailure) {
    open();
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    for (int event : {6, 7, 9, 200}) operation->PostEvent(event);
    auto results = panel.awaitResults(4);
    ASSERT_EQ(results.size(), 4u);
    for (const auto& result : results) EXPECT_EQ(result, (RecordingPanel::Result{ostrel::panelResult, 1}));
    EXPECT_NE(panel.status().find(L"Updater Error: Invalid Msg State (DEF)"), std::wstring::npos) << panel.status();
}

TEST_F(OperationModelTest, DeviceEventsAreLoggedWithTheirStates) {
    open();
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    world->plug(root, portNumber, finishedModel());
    const std::wstring line = panel.awaitLog(L"UtpUpdate Event: DeviceArrival");
    EXPECT_EQ(line,
              L"Panel A UtpUpdate Event: DeviceArrival Msg: (null) DevState: Finished OpState: WAITING_FOR_DEVICE\r\n");
    // A finished device arriving while nothing waits is reported as already updated.
    auto results = panel.awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelFinished, 0}));
}

TEST_F(OperationModelTest, AMissingListFailsTheRunAtOnce) {
    writeProfile(uclDocument(updateList), "UTP_UPDATE", "Missing");
    world->plug(root, portNumber, recoveryModel());
    open(true);
    // The profile refuses it at load, naming the list and its file.
    const COpInfo& info = *profile.GetOperations().front();
    EXPECT_EQ(info.GetStatusText(),
              L"Operation error: Can not find \"Missing\" <LIST/> in " + shownInOpFolder("ucl.xml") + L".");
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    EXPECT_EQ(operation->GetStatusText(), L"Updating...");
    EXPECT_EQ(operation->GetProgressTotal(), 0);
    operation->PostEvent(COperation::evStart);
    auto results = panel.awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1}));
    // The device's reason, the text, and the system's message for the number (there is none).
    EXPECT_EQ(panel.status(), L"No response from device.,No <CMD/>s. Can not find \"Missing\" <LIST/> in ucl.xml file. ");
}

// A list cut short between the profile's check and the building of the operation is no list: the
// chip on the port is not recognised and nothing is sent to it.
TEST_F(OperationModelTest, AListCutShortAfterTheProfileWasLoadedTouchesNoChip) {
    const std::string whole = uclDocument(
        "<LIST name=\"Update\" desc=\"Updating\">\n<CMD type=\"jump\">Starting</CMD>\n"
        "<CMD type=\"find\" body=\"Updater\" timeout=\"5\"/>\n</LIST>\n");
    writeProfile(whole);
    world->plug(root, portNumber, std::make_unique<sim::usb::RomBulkModel>());
    open();
    writeFile("ucl.xml", whole.substr(0, whole.find("<CMD type=\"find\"")));
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    ASSERT_NE(operation, nullptr);
    operation->PostEvent(COperation::evStart);
    auto results = panel.awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelUnrecognised, 2}));
    EXPECT_TRUE(panel.sawText(L"Unrecognized device."));
    EXPECT_EQ(world->transferCount(root, portNumber), 0u);
}

TEST_F(OperationModelTest, TheRomOperationTakesOnlyDeviceEvents) {
    writeProfile(uclDocument("<LIST name=\"Rom\" desc=\"Rom\">\n<CMD type=\"show\"/>\n</LIST>\n"), "KT_UPDATE", "Rom");
    open();
    RecordingPanel panel;
    auto operation = makeOperation(panel);
    EXPECT_EQ(operation->GetProgressTotal(), 2);
    EXPECT_EQ(operation->GetStatusText(), L"Rom");
    operation->PostEvent(COperation::evVolumeArrival);
    operation->PostEvent(COperation::evVolumeRemoval);
    auto results = panel.awaitResults(2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], (RecordingPanel::Result{ostrel::panelResult, 1}));
    // The ROM operation's message is the plain text.
    EXPECT_EQ(panel.status(), L"Updater Error: Invalid Msg State (DEF)");
    auto& rom = dynamic_cast<CUpdateOperation&>(*operation);
    EXPECT_TRUE(eventually([&] { return rom.GetOpState() == CUpdateOperation::opInvalid; }));
}

namespace {

struct KindCase {
    const char* name;
    const char* keyword;

    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.keyword; }
};

// Both update operations, on a chip in its ROM.
class RunEndTest : public OperationFixture, public testing::WithParamInterface<KindCase> {
protected:
    void SetUp() override {
        writeProfile(uclDocument("<LIST name=\"Update\" desc=\"Updating\">\n"
                                 "<CMD type=\"find\" body=\"BootStrap\" timeout=\"1000\"/>\n"
                                 "<CMD type=\"show\">Holding</CMD>\n</LIST>\n"),
                     GetParam().keyword);
        world->plug(root, portNumber, std::make_unique<sim::usb::RomBulkModel>());
        open();
    }
};

}  // namespace

// A Start that comes while a stopped run is still ending runs the list once that run has ended.
// The operation hears of that end after the Start; the end of the stopped run must not wait for
// the run the Start began: the operation still answers a Stop during it.
TEST_P(RunEndTest, AStartBehindAStopRunsTheListOnceTheStoppedRunHasEnded) {
    RecordingPanel panel;
    OperationPtr operation;
    Signal stopped[2];
    std::atomic<int> holds{0};
    std::atomic<int> stops{0};
    std::atomic<DWORD> firstWorker{0};
    panel.holdOnText([&](const std::wstring& text) {
        if (text == L"Holding") {
            // A run's worker, between its two commands: stop the run, and go on once the Stop
            // was reported.
            const int run = holds++;
            if (run == 0) firstWorker = GetCurrentThreadId();
            operation->PostEvent(COperation::evStop);
            if (run < 2) stopped[run].await();
        } else if (text.starts_with(L"Operation stopped by user.")) {
            // The operation's thread, reporting a Stop. The first time, the next Start comes
            // before the stopped run's worker goes on to its end, and is handled after that end.
            const int stop = stops++;
            if (stop == 0) operation->PostEvent(COperation::evStart);
            if (stop < 2) stopped[stop].raise();
            if (stop == 0) threadEnds(firstWorker);
        }
    });
    operation = makeOperation(panel);
    ASSERT_NE(operation, nullptr);
    operation->PostEvent(COperation::evStart);
    const auto results = panel.awaitResults(2, 60s);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 2}));
    EXPECT_EQ(results[1], (RecordingPanel::Result{ostrel::panelResult, 2})) << panel.status();
    EXPECT_EQ(holds, 2);
    // Every event posted before the kill has been handled once it returns: nothing more came.
    operation->Kill();
    EXPECT_EQ(panel.results().size(), 2u);
}

// A chip plugged in after a run told its result (here a stop) runs the list again, also while the
// run's worker is still finishing its command: once that worker has ended.
TEST_P(RunEndTest, AChipPluggedInAfterAStopWasToldRunsTheListOnceTheStoppedRunHasEnded) {
    RecordingPanel panel;
    OperationPtr operation;
    std::atomic<int> holds{0};
    panel.holdOnText([&](const std::wstring& text) {
        if (text != L"Holding" || holds++ != 0) return;
        // The first run's worker, between its two commands: the run is stopped, and the chip is
        // replaced; the operation hears of it before the worker goes on.
        operation->PostEvent(COperation::evStop);
        panel.awaitResults(1);
        auto& update = dynamic_cast<CUpdateOperation&>(*operation);
        world->unplug(root, portNumber);
        eventually([&] { return update.GetDevState() == UCL::stateDisconnected; });
        world->plug(root, portNumber, std::make_unique<sim::usb::RomBulkModel>());
        eventually([&] { return update.GetDevState() == UCL::stateBootStrap; });
    });
    operation = makeOperation(panel);
    ASSERT_NE(operation, nullptr);
    operation->PostEvent(COperation::evStart);
    const auto results = panel.awaitResults(2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 2}));
    EXPECT_EQ(results[1], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel.status();
    EXPECT_EQ(holds, 2);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RunEndTest,
                         testing::Values(KindCase{"Utp", "UTP_UPDATE"}, KindCase{"Rom", "KT_UPDATE"}),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(OperationCreate, OnlyTheUpdateTypesRun) {
    for (int type : {0, 1, 2, 3, 6, 7, 8}) EXPECT_EQ(COperation::Create(type, nullptr, nullptr, nullptr), nullptr);
    EXPECT_STREQ(COperation::EventName(3), L"DeviceRemoval");
    EXPECT_STREQ(COperation::EventName(7), L"UnknownEvent");
}
