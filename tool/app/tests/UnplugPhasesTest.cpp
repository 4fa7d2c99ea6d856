// A chip pulled out in each phase of an update: the simulated chip leaves the bus at the N-th data
// transfer of its port, counted over the whole update (the ROM load of the updater, the
// updater's commands, the firmware write, the dump), and the operation reports the command
// that was running as the failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim/usb/RomModels.h"
#include "sim/usb/UpdaterModel.h"
#include "tool/app/COpUtpUpdate.h"
#include "tool/app/tests/OperationFixture.h"

using namespace optest;

namespace {

const std::string updateList =
    "<LIST name=\"Update\" desc=\"Updating the chip\">\n"
    "<CMD type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"1000\">Loading "
    "updater</CMD>\n"
    "<CMD type=\"jump\">Starting updater</CMD>\n"
    "<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for updater</CMD>\n"
    "<CMD type=\"push\" body=\"erase\">Erasing</CMD>\n"
    "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing firmware</CMD>\n"
    "<CMD type=\"pull\" body=\"dump\" file=\"dump.bin\">Reading back</CMD>\n"
    "</LIST>\n";

std::string firmware() {
    std::string bytes(5 * 0x10000 + 123, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 11);
    return bytes;
}

// The text of the last failure an operation reported to its panel.
std::wstring lastFailure(RecordingPanel& panel) {
    std::wstring text;
    for (const auto& p : panel.progress()) {
        if (p.text.find(L"the step \"") != std::wstring::npos)
            text = p.text;
    }
    return text;
}

// Where each phase begins among the port's transfers, from an update that ran whole.
struct Phases {
    std::uint64_t rom = 0;    // transfers of the ROM load
    std::uint64_t erase = 0;  // the updater's first command, "erase"
    std::uint64_t write = 0;  // the first block of the firmware write
    std::uint64_t dump = 0;   // the first block of the dump
    std::uint64_t total = 0;
};

// A chip in its ROM on the port and the operation of a profile whose list updates it.
class ChipUpdate : public OperationFixture {
protected:
    void Prepare(const std::string& list) {
        writeProfile(uclDocument(list));
        writeFile("updater.sb", updaterImage());
        writeFile("firmware.bin", firmware());
        world->plug(root, portNumber, std::make_unique<sim::usb::RomBulkModel>());
        open();
        operation = makeOperation(panel);
        ASSERT_NE(operation, nullptr);
    }
    void TearDown() override { operation.reset(); }

    RecordingPanel panel;
    OperationPtr operation;
};

class UnplugPhases : public ChipUpdate {
protected:
    void SetUp() override { Prepare(updateList); }

    // The updater's data transfers in order ("Exec", "Put", "Get"; polls carry none), counted
    // after the ROM's.
    Phases Measure(const std::vector<std::string>& updaterLog) {
        Phases phases;
        phases.total = world->transferCount(root, portNumber);
        std::vector<std::string> transfers;
        for (const auto& line : updaterLog) {
            if (line.rfind("Poll(", 0) == 0)
                continue;
            EXPECT_TRUE(line.rfind("Exec(", 0) == 0 || line.rfind("Put(", 0) == 0 ||
                        line.rfind("Get(", 0) == 0)
                << line;
            transfers.push_back(line);
        }
        phases.rom = phases.total - transfers.size();
        for (std::size_t i = 0; i < transfers.size(); ++i) {
            const std::uint64_t number = phases.rom + i + 1;
            if (transfers[i].find("erase") != std::string::npos && !phases.erase)
                phases.erase = number;
            if (transfers[i].rfind("Put(", 0) == 0 && !phases.write)
                phases.write = number;
            if (transfers[i].rfind("Get(", 0) == 0 && !phases.dump)
                phases.dump = number;
        }
        return phases;
    }
};

}  // namespace

TEST_F(UnplugPhases, TheChipLeavesInEachPhaseAndTheRunFailsAtThatCommand) {
    operation->PostEvent(COperation::evStart);
    auto results = panel.awaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0], (RecordingPanel::Result{ostrel::panelResult, 0})) << panel.status();
    auto* updater = world->modelAs<sim::usb::UpdaterModel>(root, portNumber);
    ASSERT_NE(updater, nullptr);
    const Phases phases = Measure(updater->sharedDevice()->log());
    // The sample images make a ROM load of many transfers and a write and a dump of six blocks.
    ASSERT_GT(phases.rom, 10u);
    ASSERT_EQ(phases.erase, phases.rom + 1);
    ASSERT_GT(phases.write, phases.erase);
    ASSERT_GT(phases.dump, phases.write + 5);
    ASSERT_EQ(phases.total, phases.dump + 5);

    const struct {
        const char* phase;
        std::uint64_t transfer;
        const wchar_t* command;
    } cases[] = {
        {"the ROM load", 2, L"the step \"Loading updater\" failed:"},
        {"the updater's commands", phases.erase, L"the step \"Erasing\" failed:"},
        {"the firmware write", phases.write + 2, L"the step \"Writing firmware\" failed:"},
        {"the dump", phases.dump + 1, L"the step \"Reading back\" failed:"},
    };
    std::size_t expected = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        // A fresh chip with the fault planned; its arrival starts the list again.
        world->unplug(root, portNumber);
        ASSERT_TRUE(eventually([&] {
            return dynamic_cast<COpUtpUpdate&>(*operation).GetDevState() == UCL::stateDisconnected;
        }));
        world->faults(root, portNumber).add("unplug-at-transfer=" + std::to_string(c.transfer));
        const std::uint64_t before = world->transferCount(root, portNumber);
        world->plug(root, portNumber, std::make_unique<sim::usb::RomBulkModel>());
        results = panel.awaitResults(++expected);
        ASSERT_EQ(results.size(), expected);
        EXPECT_EQ(results.back(), (RecordingPanel::Result{ostrel::panelResult, 1}))
            << lastFailure(panel);
        EXPECT_NE(lastFailure(panel).find(c.command), std::wstring::npos) << lastFailure(panel);
        // The chip left at that transfer and took no more.
        EXPECT_EQ(world->transferCount(root, portNumber) - before, c.transfer);
        EXPECT_FALSE(world->faults(root, portNumber).has("unplug-at-transfer"));
    }
}

namespace {

// The list a run takes a chip through, with its restarts: after the jump the chip comes back as
// its updater, after the reboot as the finished product. A wait for either gives up after 3 s.
const std::string restartingList =
    "<LIST name=\"Update\" desc=\"Updating the chip\">\n"
    "<CMD type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"10\">Loading updater</CMD>\n"
    "<CMD type=\"jump\">Starting updater</CMD>\n"
    "<CMD type=\"find\" body=\"Updater\" timeout=\"3\">Waiting for updater</CMD>\n"
    "<CMD type=\"push\" body=\"erase\">Erasing</CMD>\n"
    "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing firmware</CMD>\n"
    "<CMD type=\"drop\" body=\"reboot\">Restarting</CMD>\n"
    "<CMD type=\"find\" body=\"Finished\" timeout=\"3\">Waiting for the finished device</CMD>\n"
    "</LIST>\n";

// An operator pulls the chip while it restarts: the world keeps the port empty, the chip does not
// come back, and the run fails at the wait for it. The chip takes its real re-enumeration delay,
// which the unplug falls into.
class OperatorUnplug : public ChipUpdate {
protected:
    void SetUp() override {
        sim::usb::UsbTimings timings = sim::usb::UsbTimings::fast();
        timings.reEnumerationMs = sim::usb::UsbTimings::real().reEnumerationMs;
        world->setTimings(timings);
        Prepare(restartingList);
    }

    bool OnPort() { return !world->usbDevicePath(root, portNumber).empty(); }
    // Whether the step's text came since the run began.
    bool StepBegan(const std::wstring& step) {
        const auto progress = panel.progress();
        return std::any_of(progress.begin() + static_cast<std::ptrdiff_t>(m_runBegan), progress.end(),
                           [&](const RecordingPanel::Progress& p) { return p.text == step; });
    }
    // A fresh run: the ROM chip on the port starts it.
    void BeginRun(bool first) {
        m_runBegan = panel.progress().size();
        if (first) {
            operation->PostEvent(COperation::evStart);
        } else {
            world->plug(root, portNumber, std::make_unique<sim::usb::RomBulkModel>());
        }
    }
    // The step began, then the chip left the port.
    void AwaitDeparture(const std::wstring& step) {
        ASSERT_TRUE(eventually([&] { return StepBegan(step); })) << panel.status();
        ASSERT_TRUE(eventually([&] { return !OnPort(); }));
    }

    std::size_t m_runBegan = 0;
};

}  // namespace

TEST_F(OperatorUnplug, AChipPulledWhileItRestartsStaysAwayAndTheRunFails) {
    const struct {
        const char* moment;
        std::function<void()> reach;
        const wchar_t* command;
    } cases[] = {
        {"off the bus after the jump", [&] { AwaitDeparture(L"Starting updater"); },
         L"the step \"Waiting for updater\" failed:"},
        {"back after the jump, its driver still loading",
         [&] {
             world->faults(root, portNumber).add("driver-load-ms=2000");
             AwaitDeparture(L"Starting updater");
             ASSERT_TRUE(eventually([&] { return OnPort(); }));
             ASSERT_EQ(world->driveLetters(root, portNumber), L"");
         },
         L"the step \"Waiting for updater\" failed:"},
        {"off the bus after the reboot", [&] { AwaitDeparture(L"Restarting"); },
         L"the step \"Waiting for the finished device\" failed:"},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        // A fresh chip in its ROM starts the list again, as the first one did on Start.
        BeginRun(expected == 0);
        c.reach();
        EXPECT_TRUE(world->unplug(root, portNumber));
        const auto results = panel.awaitResults(++expected);
        ASSERT_EQ(results.size(), expected);
        EXPECT_EQ(results.back(), (RecordingPanel::Result{ostrel::panelResult, 1})) << panel.status();
        EXPECT_NE(lastFailure(panel).find(c.command), std::wstring::npos) << lastFailure(panel);
        // The port stays empty: nothing of the chip is on its way back.
        EXPECT_TRUE(world->settle(std::chrono::seconds(20)));
        EXPECT_FALSE(OnPort());
        world->faults(root, portNumber).remove("driver-load-ms");
    }
}
