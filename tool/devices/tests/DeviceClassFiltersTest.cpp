// A class's filters change on other threads while the device manager's thread walks them: an
// update operation adds its finished device's id to the customer class from the window thread as
// its panel builds it, whenever the manager happens to be taking a device up.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "platform/kernel/Clock.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/UsbWorld.h"
#include "tool/devices/DeviceClasses.h"
#include "tool/devices/api/UsbIds.h"
#include "tool/devices/tests/WorldInFront.h"

namespace {

// The world, with a hook that runs once, inside the next look-up of one node: the device layer
// looks its node up while it builds a device object, in the middle of the class's walk.
class HookedWorld final : public devicestest::WorldInFront {
public:
    using WorldInFront::WorldInFront;

    void onNextNodeLookUp(std::function<void()> hook) { m_hook = std::move(hook); }

    std::optional<platform::desktop::DeviceNodeInfo> deviceNode(DWORD devInst) override {
        if (auto hook = std::exchange(m_hook, nullptr)) hook();
        return WorldInFront::deviceNode(devInst);
    }

private:
    std::function<void()> m_hook;
};

class DeviceClassFilterWalk : public ::testing::Test {
protected:
    DeviceClassFilterWalk() {
        platform::kernel::setSleepScale(0.01);
        const auto hub = m_world->addController(1);
        m_world->plug(hub, 1, std::make_unique<sim::usb::RecoverySink>());
        m_world->settle(std::chrono::seconds(10));
    }
    ~DeviceClassFilterWalk() override { platform::kernel::setSleepScale(1.0); }

    std::shared_ptr<sim::usb::UsbWorld> m_world = std::make_shared<sim::usb::UsbWorld>(sim::usb::UsbTimings::fast());
    std::shared_ptr<HookedWorld> m_backend = std::make_shared<HookedWorld>(m_world);
    platform::desktop::DeviceBackendScope m_scope{m_backend};
};

// The recovery class builds a device object for each of its filters in turn and matches the
// object's path against it; another thread adds the chip's own id as the first object is built.
TEST_F(DeviceClassFilterWalk, AFilterAddedOnAnotherThreadMeanwhileServesTheNextWalk) {
    RecoveryDeviceClass recovery;
    recovery.AddUsbId(std::uint16_t{0xFFFF}, std::uint16_t{0x0001});
    recovery.AddUsbId(std::uint16_t{0xFFFF}, std::uint16_t{0x0002});
    m_backend->onNextNodeLookUp([&] {
        std::thread window([&] { recovery.AddUsbId(usbids::recovery.vendorId, usbids::recovery.productId); });
        window.join();
    });

    EXPECT_TRUE(recovery.Devices().empty()) << "the walk under way goes on with the filters it began with";
    EXPECT_EQ(recovery.GetUsbIds().size(), 3u);
    EXPECT_EQ(recovery.Devices().size(), 1u) << "the next walk has the filter added meanwhile";
}

}  // namespace
