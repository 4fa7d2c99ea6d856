// Each fault of the chip ends its panel with its own reason: the system text at the end of the
// failure message names what went wrong first (the chip left, never answered, answered wrongly,
// refused a write), not what a later step on a dead handle ran into.

#include <gtest/gtest.h>

#include "sim/usb/RomModels.h"
#include "sim/usb/UpdaterModel.h"
#include "tool/app/COpUtpUpdate.h"
#include "tool/app/tests/OperationFixture.h"

using namespace optest;

namespace {

struct FaultCase {
    const char* name;
    const char* fault;
    // The chip the fault is planted on: the ROM the list boots, or the updater it then talks to.
    bool onUpdater;
    const wchar_t* endsWith;
};

// The sample profile's list, from the ROM: an updater into the ROM, then the firmware through the
// updater. A silent ROM is waited for as long as the boot's time-out.
const std::string romList =
    "<LIST name=\"Update\" desc=\"Updating the chip\">\n"
    "<CMD type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"2\">Loading "
    "updater</CMD>\n"
    "<CMD type=\"jump\">Starting updater</CMD>\n"
    "<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for updater</CMD>\n"
    "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing firmware</CMD>\n"
    "</LIST>\n";

// Its second half, from a chip in recovery that the test replaces by the updater.
const std::string updaterList =
    "<LIST name=\"Update\" desc=\"Updating the chip\">\n"
    "<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for updater</CMD>\n"
    "<CMD type=\"push\" body=\"erase\">Erasing</CMD>\n"
    "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing firmware</CMD>\n"
    "<CMD type=\"pull\" body=\"dump\" file=\"dump.bin\">Reading back</CMD>\n"
    "</LIST>\n";

class FailureReason : public OperationFixture, public testing::WithParamInterface<FaultCase> {
protected:
    // Runs the list with the fault planted on the port of the chip it belongs to: the ROM from
    // the start, the updater as it arrives (a port's faults count that device's own transfers).
    void run() {
        const bool onUpdater = GetParam().onUpdater;
        writeProfile(uclDocument(onUpdater ? updaterList : romList));
        writeFile("updater.sb", updaterImage());
        writeFile("firmware.bin", std::string(200000, '\x42'));
        if (onUpdater) {
            world->plug(root, portNumber, recoveryModel());
        } else {
            world->faults(root, portNumber).add(GetParam().fault);
            world->plug(root, portNumber, std::make_unique<sim::usb::RomBulkModel>());
        }
        open();
        panel = std::make_unique<RecordingPanel>();
        operation = makeOperation(*panel);
        ASSERT_NE(operation, nullptr);
        operation->PostEvent(COperation::evStart);
        if (!onUpdater)
            return;
        ASSERT_FALSE(panel->awaitLog(L"Start <CMD/> type=\"find\" body=\"Updater\"").empty());
        world->unplug(root, portNumber);
        world->faults(root, portNumber).add(GetParam().fault);
        world->plug(root, portNumber, std::make_unique<sim::usb::UpdaterModel>());
    }

    std::unique_ptr<RecordingPanel> panel;
    OperationPtr operation;
};

bool endsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_P(FailureReason, ThePanelEndsWithTheCausesText) {
    run();
    auto results = panel->awaitResults(1, 60s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 1})) << panel->status();
    // The failure's own line (the panel's status may since have moved on to the next device).
    const std::wstring report = panel->awaitLog(L"Panel A: ");
    EXPECT_TRUE(endsWith(report, std::wstring(GetParam().endsWith) + L"\r\n")) << report;
    EXPECT_EQ(report.find(L"The handle is invalid."), std::wstring::npos) << report;
    // Where the device has no words of its own for the result, the cause alone says it.
    EXPECT_EQ(report.find(L"Reason is unknown"), std::wstring::npos) << report;
}

// The system's codes the causes map to: 121 a chip that never answers (a stalled updater too),
// 1167 a chip that left, 13 a wrong answer, 29 a write the chip refused, 5 a volume that stays
// locked by someone else, 31 a request the driver failed.
const FaultCase faultCases[] = {
    {"SilentRom", "silent-from=1", false, L"The semaphore timeout period has expired."},
    {"RomLeavesDuringTheLoad", "unplug-at-transfer=2", false, L"The device is not connected."},
    {"WrongSecurityWord", "security-word=0x11111111", false, L"The data is invalid."},
    {"RefusedMemoryWrite", "status-word=0x1", false,
     L"The system cannot write to the specified device."},
    {"WrongCompletionWord", "completion-word=0x1", false, L"The data is invalid."},
    {"UpdaterLeavesDuringTheWrite", "unplug-at-transfer=4", true, L"The device is not connected."},
    {"UpdaterNeverFinishes", "busy-forever=5", true, L"The semaphore timeout period has expired."},
    {"VolumeStaysLocked", "lock-refusals=100", true, L"Access is denied."},
    {"DriverFailsTheRequests", "fail-pass-through=1000", true,
     L"A device attached to the system is not functioning."},
    // A result of the updater's own that neither the reasons nor the system have words for.
    {"UpdaterEndsTheEraseWithItsOwnResult", "exit=erase:-5", true,
     L"The device ended the command with result -5."},
    // A result the device has words for, but the system none.
    {"UpdaterEndsTheReadBackWithMinusOne", "exit=dump:-1", true,
     L"The device ended the command with result -1."},
    // Results of the device's own that share their number with a system code: the device's
    // number, not the system's words for that code.
    {"UpdaterEndsTheEraseWithOne", "exit=erase:1", true, L"The device ended the command with result 1."},
    {"UpdaterEndsTheReadBackWithTwo", "exit=dump:2", true, L"The device ended the command with result 2."},
};

INSTANTIATE_TEST_SUITE_P(Faults, FailureReason, testing::ValuesIn(faultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

// An updater image the chip refuses: the panel's message and the load's own log line give the
// same cause, and neither calls the chip's ROM a recovery-mode device.
class CorruptImage : public OperationFixture {};

TEST_F(CorruptImage, ThePanelAndTheLogGiveOneReason) {
    writeProfile(uclDocument(romList));
    writeFile("updater.sb", std::string(5000, '\x17'));
    writeFile("firmware.bin", std::string(4096, '\x42'));
    world->plug(root, portNumber, std::make_unique<sim::usb::RomBulkModel>());
    open();
    RecordingPanel panel;
    OperationPtr operation = makeOperation(panel);
    ASSERT_NE(operation, nullptr);
    operation->PostEvent(COperation::evStart);
    ASSERT_EQ(panel.awaitResults(1, 60s).size(), 1u);
    const std::wstring report = panel.awaitLog(L"Panel A: ");
    EXPECT_TRUE(endsWith(report, L" The data is invalid.\r\n")) << report;
    EXPECT_EQ(panel.awaitLog(L"Panel A DoBoot()"),
              L"Panel A DoBoot() - Failed to load updater.sb: The data is invalid. (err=13)\r\n");
    for (const auto& line : panel.logs())
        EXPECT_EQ(line.find(L"Recovery mode device"), std::wstring::npos) << line;
}

}  // namespace
