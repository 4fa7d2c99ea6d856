#pragma once
// A simulated USB world with the real device manager running over it, for the tests and the
// benchmark of the storage path: plugs updaters into the root hub's ports and finds the volume
// the manager's volume class built for a port.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/desktop/DeviceBackend.h"
#include "platform/kernel/Clock.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/UsbWorld.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/Volume.h"

namespace devicestest {

class UpdaterWorld {
public:
    using Wrap = std::function<std::shared_ptr<platform::desktop::DeviceBackend>(
        std::shared_ptr<sim::usb::UsbWorld>)>;

    // `wrap` may put a backend of the test's own in front of the world.
    explicit UpdaterWorld(int ports = 4, sim::usb::UsbTimings timings = sim::usb::UsbTimings::fast(),
                          const Wrap& wrap = nullptr)
        : world(std::make_shared<sim::usb::UsbWorld>(timings)),
          m_scope(wrap ? wrap(world) : world) {
        root = world->addController(ports);
    }
    ~UpdaterWorld() {
        if (manager) manager->Close();
    }

    sim::usb::UpdaterModel& plugUpdater(int port, sim::usb::UpdaterConfig config = {}) {
        auto model = std::make_unique<sim::usb::UpdaterModel>(std::move(config));
        auto& plugged = *model;
        world->plug(root, port, std::move(model));
        return plugged;
    }

    void open() {
        world->settle(std::chrono::seconds(10));
        manager = std::make_unique<DeviceManager>();
        manager->Open();
    }

    // The volume of the device on the port, once the manager has it (null after the time-out).
    std::shared_ptr<Volume> volumeOn(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            std::wstring letters = world->driveLetters(root, port);
            if (!letters.empty()) {
                std::wstring drive = letters.substr(0, 1) + L":";
                for (const auto& device : (*manager)[2]->Snapshot()) {
                    auto volume = std::dynamic_pointer_cast<Volume>(device);
                    if (volume && devicetext::upper(volume->logicalDrive.Get()) == drive) {
                        return volume;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
        return nullptr;
    }

    std::shared_ptr<sim::usb::UsbWorld> world;
    sim::usb::HubId root = 0;
    std::unique_ptr<DeviceManager> manager;

private:
    platform::desktop::DeviceBackendScope m_scope;
};

}  // namespace devicestest
