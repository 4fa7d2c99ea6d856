// A HID chip (its ROM seen as HID, or its recovery loader) replugged or unplugged at each step of
// a load. The list's worker talks to the device object the port showed when the command began;
// the device manager replaces that object when the chip comes back. The port's transfer hook
// holds the worker right after the chosen transfer until the tool has put the returned chip's
// object on the port and let go of the old one, so that whatever the worker does next meets a
// chip that left, never a freed object. Each run ends with one result, and a failure says the
// chip is not connected.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim/usb/HidRecoveryDevice.h"
#include "sim/usb/RomModels.h"
#include "tool/app/COpUtpUpdate.h"
#include "tool/app/tests/OperationFixture.h"

using namespace optest;

namespace {

std::string hex(std::uint16_t value) { return platform::kernel::formatA("%04x", value); }

std::string recoveryState(usbids::UsbId id) {
    return "<STATE name=\"Recovery\" dev=\"HID\"/>\n<DEV name=\"HID\" vid=\"" + hex(id.vendorId) + "\" pid=\"" +
           hex(id.productId) + "\"/>\n";
}

std::string markedImage(testimages::ImageKind kind, std::size_t size) {
    std::string bytes(size, '\x5A');
    const auto marker = testimages::ImageMarker::bytes(kind);
    std::copy(marker.begin(), marker.end(), bytes.begin() + 16);
    return bytes;
}

// Every loader operation of a ROM seen as HID: the memory script, a component with a jump
// prepared, a boot image, the jump.
const std::string romHidList =
    "<LIST name=\"Update\" desc=\"Loading the chip\">\n"
    "<CMD type=\"init\" file=\"meminit.xml\">Initialising memory</CMD>\n"
    "<CMD type=\"load\" file=\"kernel.bin\" address=\"0x00920000\" loadSection=\"APP\" setSection=\"APP\">"
    "Loading the component</CMD>\n"
    "<CMD type=\"boot\" body=\"Recovery\" file=\"updater.sb\" timeout=\"10\">Loading the image</CMD>\n"
    "<CMD type=\"jump\">Starting the image</CMD>\n"
    "</LIST>\n";

// The recovery loader: its security configuration chooses the image, which goes down in one
// command; then a write to the programming image.
const std::string hidRecoveryList =
    "<LIST name=\"Update\" desc=\"Loading the chip\">\n"
    "<CMD type=\"boot\" body=\"Recovery\" file=\"pitc.sb\" if=\"HabDisable\" timeout=\"10\">Loading</CMD>\n"
    "<CMD type=\"boot\" body=\"Recovery\" file=\"pitc.sb\" if=\"HabEnable\" timeout=\"10\">Loading</CMD>\n"
    "<CMD type=\"burn\" address=\"0x2000\" Length=\"0\">Writing</CMD>\n"
    "</LIST>\n";

struct Chip {
    const char* name;
    int deviceClass;
    std::function<std::unique_ptr<sim::usb::UsbDeviceModel>()> make;
    std::string states;
    const std::string* list;
};

class HidReplug : public OperationFixture {
protected:
    void Prepare(const Chip& chip) {
        m_chip = &chip;
        writeProfile(uclDocument(*chip.list, chip.states));
        writeFile("meminit.xml",
                  "<MEMINIT><CMD addr=\"0x80000000\" data=\"0x1\" format=\"32\"/>"
                  "<CMD addr=\"0x80000004\" data=\"0x2\" format=\"32\"/></MEMINIT>");
        writeFile("kernel.bin", std::string(3000, '\x11'));
        writeFile("updater.sb", updaterImage());
        writeFile("pitc.sb", markedImage(testimages::ImageKind::programmingImage, 5000));
        world->setPowerUp(root, portNumber, chip.make);
        world->plug(root, portNumber, chip.make());
        open();
        operation = makeOperation(panel);
        ASSERT_NE(operation, nullptr);
    }
    void TearDown() override {
        world->onTransfer(root, portNumber, {});
        operation.reset();
    }

    const Device* PortDevice() {
        auto device = port()->GetDevice();
        return device ? &*device : nullptr;
    }
    DeviceClass& ChipClass() { return *(*manager)[m_chip->deviceClass]; }
    std::wstring LastFailure() {
        std::wstring text;
        for (const auto& p : panel.progress()) {
            if (p.text.find(L"the step \"") != std::wstring::npos) text = p.text;
        }
        return text;
    }

    // The first transfer of each command of a whole run, and the run's last transfer.
    std::vector<std::uint64_t> MeasureSteps() {
        std::vector<std::uint64_t> steps;
        // A command's text starts each step; the chip leaving the bus as its image starts is no step.
        panel.holdOnText([&](const std::wstring& text) {
            if (text != L"Please connect device.") steps.push_back(world->transferCount(root, portNumber) + 1);
        });
        operation->PostEvent(COperation::evStart);
        const auto results = panel.awaitResults(1, 60s);
        panel.holdOnText({});
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front(), (RecordingPanel::Result{ostrel::panelResult, 0})) << panel.status();
        steps.push_back(world->transferCount(root, portNumber));
        return steps;
    }

    // A fresh chip in its loader on the port starts the list again; the chip is pulled (and,
    // replugged, pushed back in) right after the transfer, counted from the fresh chip's first.
    // The worker goes on only once the tool has taken the chip's departure (and its return) in.
    void RunPulledAt(std::uint64_t transfer, bool replug) {
        world->unplug(root, portNumber);
        ASSERT_TRUE(eventually([&] { return PortDevice() == nullptr; }));
        const std::uint64_t base = world->transferCount(root, portNumber);
        world->onTransfer(root, portNumber, [this, target = base + transfer, replug](std::uint64_t number) {
            if (number != target) return;
            const Device* old = PortDevice();
            world->unplug(root, portNumber);
            if (!replug) {
                EXPECT_TRUE(eventually([&] { return PortDevice() == nullptr; }));
                return;
            }
            world->plug(root, portNumber, m_chip->make());
            // The returned chip has its own object on the port, and the class keeps no other.
            EXPECT_TRUE(eventually([&] {
                const Device* now = PortDevice();
                const DeviceList listed = ChipClass().Snapshot();
                return now != nullptr && now != old &&
                       std::all_of(listed.begin(), listed.end(), [now](const auto& device) { return device.get() == now; });
            }));
        });
        world->plug(root, portNumber, m_chip->make());
    }

    // At each command's first transfer and the one after it (an answer the chip owes), a run
    // whose chip was replugged, and one whose chip was unplugged.
    void ExpectEveryStepEndsWithTheChipGone(const std::vector<std::uint64_t>& steps) {
        std::size_t expected = 1;
        for (const bool replug : {true, false}) {
            for (std::size_t step = 0; step + 1 < steps.size(); ++step) {
                for (const std::uint64_t transfer : {steps[step], steps[step] + 1}) {
                    if (transfer >= steps.back()) continue;
                    SCOPED_TRACE(std::string(replug ? "replugged" : "unplugged") + " after transfer " +
                                 std::to_string(transfer) + ", command " + std::to_string(step + 1));
                    RunPulledAt(transfer, replug);
                    const auto results = panel.awaitResults(++expected, 60s);
                    world->onTransfer(root, portNumber, {});
                    ASSERT_EQ(results.size(), expected) << platform::kernel::toUtf8(panel.status());
                    EXPECT_EQ(results.back(), (RecordingPanel::Result{ostrel::panelResult, 1}))
                        << platform::kernel::toUtf8(LastFailure());
                    // The failure's message, whatever the panel was told after it (the chip
                    // unplugged: "Please connect device.").
                    const std::wstring told = L"The device is not connected.";
                    const std::wstring failure = LastFailure();
                    EXPECT_EQ(failure.substr(failure.size() - std::min(failure.size(), told.size())), told)
                        << platform::kernel::toUtf8(failure);
                }
            }
        }
    }

    RecordingPanel panel;
    OperationPtr operation;
    const Chip* m_chip = nullptr;
};

}  // namespace

TEST_F(HidReplug, ARomSeenAsHidPulledAtEachStepEndsItsRunWithTheChipGone) {
    const Chip chip{"rom-hid", 4, [] { return std::make_unique<sim::usb::RomHidModel>(); },
                    recoveryState(usbids::romHid[0]), &romHidList};
    Prepare(chip);
    const auto steps = MeasureSteps();
    ASSERT_EQ(steps.size(), 5u);
    ExpectEveryStepEndsWithTheChipGone(steps);
}

TEST_F(HidReplug, ARecoveryLoaderPulledAtEachStepEndsItsRunWithTheChipGone) {
    sim::usb::HidRecoveryDevice::Config config;
    config.chipKind = 2;
    config.securityConfig = 0;
    const Chip chip{"hid-recovery", 3, [config] { return std::make_unique<sim::usb::HidRecoveryDevice>(config); },
                    recoveryState(usbids::hidRecovery[1]), &hidRecoveryList};
    Prepare(chip);
    const auto steps = MeasureSteps();
    ASSERT_EQ(steps.size(), 4u);
    ExpectEveryStepEndsWithTheChipGone(steps);
}
