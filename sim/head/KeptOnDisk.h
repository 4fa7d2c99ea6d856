#pragma once

// What the head keeps in its run folder (its flash, its firmware version) on its way to the
// observer that writes it: changes are numbered while the head's lock is held and handed over
// after the lock is released, so that the stream and the commands never wait for the disk. The
// observer is called one change at a time, and never with an older value after a newer one.

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace sim::head {

template <class T>
class KeptOnDisk {
public:
    using Observer = std::function<void(const T&)>;

    // A value to hand over, with its number and the observer of the moment.
    struct Change {
        std::uint64_t number;
        T value;
        Observer observer;
    };

    // With the head's lock held.
    void setObserver(Observer observer) { m_observer = std::move(observer); }
    void changed() { ++m_changes; }
    std::uint64_t changes() const { return m_changes; }
    Change change(T value) const { return Change{m_changes, std::move(value), m_observer}; }

    // Without the head's lock.
    void keep(const Change& change) {
        std::lock_guard order(m_keeping);
        if (change.number <= m_kept) {
            return;
        }
        m_kept = change.number;
        if (change.observer) {
            change.observer(change.value);
        }
    }

private:
    Observer m_observer;
    std::uint64_t m_changes = 0;
    // Taken only without the head's lock.
    std::mutex m_keeping;
    std::uint64_t m_kept = 0;
};

}  // namespace sim::head
