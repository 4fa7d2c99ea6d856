#pragma once
// Records what the device manager tells its observers, for tests that wait for arrivals and
// removals coming through the manager's thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "tool/devices/DeviceClass.h"

namespace devicestest {

class Recorder {
public:
    int operator()(const DeviceClass::NotifyStruct& record) {
        std::lock_guard lock(m_mutex);
        m_records.push_back(record);
        m_changed.notify_all();
        return 0;
    }
    // Waits (real time) for the nth record of the event (1 the first), and returns it.
    std::optional<DeviceClass::NotifyStruct> await(int event, int type, int nth = 1) {
        std::unique_lock lock(m_mutex);
        std::optional<DeviceClass::NotifyStruct> found;
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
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

}  // namespace devicestest
