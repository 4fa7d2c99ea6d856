#pragma once
// What the device-layer tests share: a recorder of what the device manager tells an observer
// (arrivals and removals come through the manager's thread), and a simulated world with a root hub
// and the manager over it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/desktop/DeviceBackend.h"
#include "sim/usb/UsbWorld.h"
#include "tool/devices/DeviceClass.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/UsbHubMgr.h"

namespace devicestest {

class Recorder {
public:
    int operator()(const DeviceClass::NotifyStruct& record) {
        std::lock_guard lock(m_mutex);
        m_records.push_back(record);
        m_changed.notify_all();
        return 0;
    }
    // Waits (real time, at most `limit`) for the nth record of the event (1 the first), and
    // returns it.
    std::optional<DeviceClass::NotifyStruct> await(int event, int type, int nth = 1,
                                                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        std::optional<DeviceClass::NotifyStruct> found;
        m_changed.wait_for(lock, limit, [&] {
            int seen = 0;
            for (auto& record : m_records) {
                if (record.event == event && record.type == type && ++seen == nth) {
                    found = record;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Waits (real time) until `count` records arrived; all records so far.
    std::vector<DeviceClass::NotifyStruct> await(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_records.size() >= count; });
        return m_records;
    }
    std::vector<DeviceClass::NotifyStruct> records() {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    // Each record as event * 10 + type.
    std::vector<int> events() {
        std::lock_guard lock(m_mutex);
        std::vector<int> result;
        for (auto& record : m_records) result.push_back(record.event * 10 + record.type);
        return result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DeviceClass::NotifyStruct> m_records;
};

// A world (fast timings) with one root hub of `ports` ports, installed as the device backend, the
// manager the test opens over it, and a recorder.
class ManagerWorld {
public:
    explicit ManagerWorld(int ports = 4) { hub = world->addController(ports); }

    // The manager's port of the root hub.
    std::shared_ptr<usb::Port> port(int number) {
        auto* hubs = static_cast<usb::HubMgr*>((*manager)[7]);
        return hubs->FindHubByPath(Device::NormalizePath(world->hubPath(hub)))->GetPort(number);
    }

    std::shared_ptr<sim::usb::UsbWorld> world = std::make_shared<sim::usb::UsbWorld>(sim::usb::UsbTimings::fast());
    platform::desktop::DeviceBackendScope scope{world};
    sim::usb::HubId hub = 0;
    std::unique_ptr<DeviceManager> manager;
    Recorder recorder;
};

}  // namespace devicestest
