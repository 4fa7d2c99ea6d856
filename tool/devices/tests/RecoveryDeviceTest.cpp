// A chip in recovery mode takes its image as plain writes of at most one page.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/user/Messages.h"
#include "sim/usb/RecoverySink.h"
#include "testsupport/TempDir.h"
#include "tool/devices/RecoveryDevice.h"
#include "tool/devices/api/QsFwComponent.h"
#include "tool/devices/tests/UpdaterWorld.h"

namespace {

// Plugs a simulated recovery chip into port 2 and waits for the device manager to list it. If none
// appears in time, device stays null, so each test asserts it before use.
class RecoveryDeviceTest : public ::testing::Test {
protected:
    RecoveryDeviceTest() {
        // The sleep scale is process-wide, so the destructor sets it back to 1.0 for the tests
        // that follow.
        platform::kernel::setSleepScale(0.01);
        auto model = std::make_unique<sim::usb::RecoverySink>();
        // Ownership of the model moves to the world in plug, so the plain pointer must be taken
        // first.
        sink = model.get();
        rig.world->plug(rig.root, 2, std::move(model));
        rig.open();
        // This deadline runs on the real steady clock, which the sleep scale does not shorten.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (device == nullptr && std::chrono::steady_clock::now() < end) {
            for (const auto& d : (*rig.manager)[0]->Snapshot()) {
                device = dynamic_cast<RecoveryDevice*>(d.get());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~RecoveryDeviceTest() override { platform::kernel::setSleepScale(1.0); }

    devicestest::UpdaterWorld rig;
    sim::usb::RecoverySink* sink = nullptr;
    RecoveryDevice* device = nullptr;
    testsupport::TempDir dir;
};

TEST_F(RecoveryDeviceTest, DownloadWritesPagesAndReportsEach) {
    ASSERT_NE(device, nullptr);
    // 5000 bytes need one full page of 4096 and a rest of 904. The different last byte shows that
    // the tail arrives intact.
    std::string bytes(5000, 'r');
    bytes[4999] = 'z';
    std::ofstream(dir.path() / "image.bin", std::ios::binary) << bytes;
    QsFwComponent image((dir.path() / "image.bin").wstring(), QsFwComponent::sourceFile);
    ASSERT_EQ(image.GetDataSize(), 5000u);
    ASSERT_FALSE(device->path.Get().empty()) << "the recovery driver's path";
    std::vector<std::int32_t> positions;
    Device::NotifyFunctor progress([&](const Device::NotifyStruct& r) {
        EXPECT_EQ(r.text, L"RecoveryDevice::Download()");
        // Positions are running totals, not sizes of single writes: 4096, then 4096 + 904 = 5000.
        positions.push_back(r.position);
    });
    EXPECT_EQ(device->Download(image, progress), 0u);
    EXPECT_EQ(sink->writes(), (std::vector<std::size_t>{4096, 904}));
    EXPECT_EQ(positions, (std::vector<std::int32_t>{4096, 5000}));
    auto received = sink->received();
    EXPECT_EQ(std::string(received.begin(), received.end()), bytes);
    EXPECT_EQ(device->Close(), 0u) << "closing a closed device does nothing";
}

TEST_F(RecoveryDeviceTest, WaitSecondsEndsWhenTheTimeIsUpOrAfterAQuit) {
    ASSERT_NE(device, nullptr);
    // With no time to wait the result is 121, the Win32 timeout code.
    EXPECT_EQ(device->WaitSeconds(0), 121u);
    // The quit message goes to the calling thread's own queue, so it must be posted from the
    // thread that then waits. It ends the 60 second wait with 995, the Win32 code for an aborted
    // operation.
    PostQuitMessage(0);
    EXPECT_EQ(device->WaitSeconds(60), 995u);
}

}  // namespace
