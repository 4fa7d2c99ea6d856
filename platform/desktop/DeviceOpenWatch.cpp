/*
 * Turns the opens of watched devices into eventfd signals, with one inotify instance behind them
 * all. Creating a watch makes an eventfd and records it in the shared table under its watch
 * descriptor; collecting drains the instance and writes to the eventfd recorded for each event's
 * descriptor. The table's mutex covers adding, removing and collecting, so whichever thread drains
 * the instance can signal on behalf of the others.
 */
#include "platform/desktop/DeviceOpenWatch.h"

#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

namespace platform::desktop {

namespace {

// The process's inotify instance and the signal of each watch on it, by watch descriptor.
class Watches {
public:
    static Watches& instance() {
        // Never destroyed: a port may outlive the exit handlers' order.
        static Watches* const watches = new Watches();
        return *watches;
    }

    int fd() const { return m_fd.get(); }

    // The watch descriptor for `device` with `signal` to tell of its opens, or -1 (errno says why).
    int add(const std::filesystem::path& device, int signal) {
        std::lock_guard lock(m_mutex);
        // Created by the first watch; after a failure the next call tries again.
        if (!m_fd) {
            m_fd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
            if (!m_fd) return -1;
        }
        // The mutex is held across this call and the table entry, so a concurrent collect cannot
        // read an event of the new descriptor before its signal is known.
        const int descriptor = ::inotify_add_watch(m_fd.get(), device.c_str(), IN_OPEN);
        if (descriptor >= 0) m_signals[descriptor] = signal;
        return descriptor;
    }

    void remove(int descriptor) {
        std::lock_guard lock(m_mutex);
        // inotify queues a last event for a removed watch; with the entry gone, collect finds no
        // signal for it and passes over it.
        m_signals.erase(descriptor);
        ::inotify_rm_watch(m_fd.get(), descriptor);
    }

    void collect() {
        std::lock_guard lock(m_mutex);
        alignas(inotify_event) char events[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd.get(), events, sizeof events);
            // The instance is non-blocking, so an empty queue ends the loop with an error instead
            // of a wait.
            if (got <= 0) return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (const auto found = m_signals.find(event->wd); found != m_signals.end()) {
                    const std::uint64_t one = 1;
                    [[maybe_unused]] auto written = ::write(found->second, &one, sizeof one);
                }
                // Records vary in length by the name that follows them; with no name the step is
                // 16 bytes.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    Watches() = default;

    std::mutex m_mutex;
    UniqueFd m_fd;
    std::map<int, int> m_signals;
};

}  // namespace

std::unique_ptr<DeviceOpenWatch> DeviceOpenWatch::watch(const std::filesystem::path& device) {
    UniqueFd signal(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!signal) return nullptr;
    const int descriptor = Watches::instance().add(device, signal.get());
    if (descriptor < 0) {
        // Closing the eventfd may change errno, which the caller reads for the reason.
        const int error = errno;
        signal.reset();
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<DeviceOpenWatch>(new DeviceOpenWatch(descriptor, std::move(signal)));
}

// Runs before m_signal is closed, so collect cannot write to a descriptor number that has since
// been reused.
DeviceOpenWatch::~DeviceOpenWatch() { Watches::instance().remove(m_descriptor); }

int DeviceOpenWatch::instanceFd() const { return Watches::instance().fd(); }

void DeviceOpenWatch::collect() { Watches::instance().collect(); }

void DeviceOpenWatch::forget() {
    // Drained first, or an earlier open still queued in the instance would raise the signal again
    // after it was cleared.
    collect();
    std::uint64_t count = 0;
    // One read takes the whole count back to zero however many opens it holds; with none pending
    // it fails at once, which is fine here.
    [[maybe_unused]] auto got = ::read(m_signal.get(), &count, sizeof count);
}

}  // namespace platform::desktop
