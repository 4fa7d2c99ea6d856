#pragma once
// Tells a waiting reader that some program opened a device of this machine (a terminal's
// slave). One inotify instance serves the whole process: the instances a user may hold are few,
// and the desktop's file watchers and the other programs of the user share them.
//
// Each watch has a signal of its own (an eventfd) that becomes readable when its device is
// opened. Whoever waits polls its signal beside the process's instance, and reads the instance
// when that wakes it: the events go to the signals of the watches they concern, so an event read
// by another waiter is never lost to the one it was for.

#include <filesystem>
#include <memory>

#include "platform/desktop/UniqueFd.h"

namespace platform::desktop {

class DeviceOpenWatch {
public:
    // A watch on `device`; null when none can be made (errno says why).
    static std::unique_ptr<DeviceOpenWatch> watch(const std::filesystem::path& device);
    ~DeviceOpenWatch();
    DeviceOpenWatch(const DeviceOpenWatch&) = delete;
    DeviceOpenWatch& operator=(const DeviceOpenWatch&) = delete;

    // Forgets the opens so far: reads what the instance holds, then clears this watch's signal.
    void forget();
    // To poll (POLLIN) while waiting for an open: this watch's signal, and the shared instance
    // (after which `forget` or `collect` hands its events out).
    int signalFd() const { return m_signal.get(); }
    int instanceFd() const;
    // Hands out the events the instance holds, to the watches they concern.
    void collect();

private:
    DeviceOpenWatch(int descriptor, UniqueFd signal) : m_descriptor(descriptor), m_signal(std::move(signal)) {}

    int m_descriptor;
    UniqueFd m_signal;
};

}  // namespace platform::desktop
