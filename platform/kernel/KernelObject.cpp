#include "platform/kernel/KernelObject.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <iterator>
#include <optional>
#include <unordered_map>

#include <boost/container/small_vector.hpp>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"

namespace platform::kernel {

namespace {

// A handle is the address of its entry; the table maps live handles to their objects, so that a
// closed or made-up handle is told apart from a real one. The entry keeps the object's waitable
// side, found once, so that waits need no cast.
struct HandleEntry {
    std::shared_ptr<KernelObject> object;
    Waitable* waitable = nullptr;
};

// One part of the handle table, with its own lock (on a cache line of its own).
struct alignas(64) HandleShard {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::unique_ptr<HandleEntry>> entries;
};

// The table is split by handle value, so that threads making, using and closing handles of their
// own seldom queue on one lock.
struct HandleTable {
    static constexpr unsigned shardBits = 6;
    std::array<HandleShard, std::size_t{1} << shardBits> shards;

    HandleShard& shardOf(HANDLE handle) {
        // Entries are heap blocks a few alignment steps apart, so their low bits repeat: a
        // multiplicative hash spreads every bit of the address over the part chosen.
        const std::uint64_t spread = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)) *
                                     0x9E3779B97F4A7C15ull;
        return shards[spread >> (64 - shardBits)];
    }
};

HandleTable& handleTable() {
    static HandleTable table;
    return table;
}

// Moves on at every close: what a thread remembers of the handles it used holds while it has not.
std::atomic<std::uint64_t> g_closes{0};

// The handles a thread used last, with their objects. A thread uses the same few handles over and
// over (the ends of its queues, the events it waits on): it finds them here without the table's
// locks, which all threads share, and without touching what other threads touch. Nothing here
// keeps an object alive, and every close forgets them all, so a closed handle is never found.
class RecentHandles {
public:
    // The object of `handle` (null when it is not known here, or no longer alive).
    std::shared_ptr<KernelObject> find(HANDLE handle, Waitable*& waitable) {
        if (!current(g_closes.load(std::memory_order_acquire))) {
            return nullptr;
        }
        for (const Slot& slot : m_slots) {
            if (slot.handle == handle) {
                waitable = slot.waitable;
                return slot.object.lock();
            }
        }
        return nullptr;
    }
    // Remembers what the table said of `handle` when `closes` closes had been made before it
    // was asked.
    void remember(std::uint64_t closes, HANDLE handle, const std::shared_ptr<KernelObject>& object,
                  Waitable* waitable) {
        if (!current(closes)) {
            return;
        }
        m_slots[m_next] = Slot{handle, object, waitable};
        m_next = (m_next + 1) % m_slots.size();
    }

private:
    struct Slot {
        HANDLE handle = nullptr;
        std::weak_ptr<KernelObject> object;
        Waitable* waitable = nullptr;
    };

    // Forgets everything when a close was made since; false when `closes` is older than what is
    // remembered.
    bool current(std::uint64_t closes) {
        if (closes == m_closes) {
            return true;
        }
        if (closes < m_closes) {
            return false;
        }
        m_slots = {};
        m_closes = closes;
        return true;
    }

    std::array<Slot, 8> m_slots;
    std::size_t m_next = 0;
    std::uint64_t m_closes = 0;
};

// The object behind `handle` and its waitable side (null when it has none); null when the
// handle is not open.
std::shared_ptr<KernelObject> findHandle(HANDLE handle, Waitable*& waitable) {
    // Threads also look handles up while their other thread-locals are destroyed: once this one
    // is gone, they ask the table.
    thread_local bool recentGone = false;
    struct Recent {
        RecentHandles handles;
        ~Recent() { recentGone = true; }
    };
    thread_local Recent recent;
    RecentHandles* const remembered = recentGone ? nullptr : &recent.handles;
    waitable = nullptr;
    if (remembered != nullptr) {
        if (auto object = remembered->find(handle, waitable)) {
            return object;
        }
    }
    // Read before the table: a close made meanwhile makes what is remembered here stale at once.
    const std::uint64_t closes = g_closes.load(std::memory_order_acquire);
    std::shared_ptr<KernelObject> object;
    {
        auto& shard = handleTable().shardOf(handle);
        std::lock_guard lock(shard.mutex);
        auto it = shard.entries.find(handle);
        if (it == shard.entries.end()) {
            return nullptr;
        }
        object = it->second->object;
        waitable = it->second->waitable;
    }
    if (remembered != nullptr) {
        remembered->remember(closes, handle, object, waitable);
    }
    return object;
}

long futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* at) {
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value, at,
                     nullptr, FUTEX_BITSET_MATCH_ANY);
}

// The index a wait returns when its objects allow it to end now, acquiring what it waited for.
std::optional<DWORD> satisfy(std::span<Waitable* const> objects, bool waitAll) {
    if (waitAll) {
        if (!std::all_of(objects.begin(), objects.end(), [](Waitable* object) { return object->isSignalled(); })) {
            return std::nullopt;
        }
        for (Waitable* object : objects) {
            object->acquire();
        }
        return WAIT_OBJECT_0;
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->isSignalled()) {
            objects[i]->acquire();
            return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
    }
    return std::nullopt;
}

// The milliseconds a poll may sleep until `deadlineMs` on the monotonic clock; -1 for ever.
int pollTimeout(std::uint64_t deadlineMs, bool wakesReachPoll) {
    // A poll that no wake can reach (its eventfd could not be made) looks again every few
    // milliseconds, so that a wake is late but never lost.
    constexpr std::uint64_t unreachableSliceMs = 5;
    std::uint64_t wait = UINT64_MAX;
    if (deadlineMs != UINT64_MAX) {
        const auto now = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count());
        wait = deadlineMs > now ? deadlineMs - now : 0;
    }
    if (!wakesReachPoll) wait = std::min(wait, unreachableSliceMs);
    return wait == UINT64_MAX ? -1 : static_cast<int>(std::min<std::uint64_t>(wait, INT_MAX));
}

}  // namespace

// The eventfd through which the wakes of the process reach a thread that sleeps in poll(2).
class WakeDescriptor {
public:
    WakeDescriptor() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WakeDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    WakeDescriptor(const WakeDescriptor&) = delete;
    WakeDescriptor& operator=(const WakeDescriptor&) = delete;

    // -1 when it could not be made.
    int fd() const { return m_fd; }
    void signal() const {
        if (m_fd < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_fd, &one, sizeof one);
    }
    void drain() const {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = ::read(m_fd, &count, sizeof count);
    }

private:
    int m_fd;
};

Waiter& Waiter::current() {
    thread_local Waiter waiter;
    return waiter;
}

void Waiter::wake() {
    const std::uint32_t previous = m_word.exchange(woken, std::memory_order_release);
    if (previous == sleeping) {
        waitLock().wakeOnUnlock(m_word);
    } else if (previous == polling) {
        waitLock().wakeOnUnlock(m_wakeDescriptor);
    }
}

void Waiter::sleep(std::unique_lock<WaitLock>& lock, std::uint64_t deadlineMs) {
    if (!m_watched.empty()) {
        sleepPolling(lock, deadlineMs);
        return;
    }
    lock.unlock();
    timespec at{};
    if (deadlineMs != UINT64_MAX) {
        at.tv_sec = static_cast<time_t>(deadlineMs / 1000);
        at.tv_nsec = static_cast<long>(deadlineMs % 1000) * 1000000;
    }
    // A waker that came first has already turned the word to woken: then there is no sleep.
    std::uint32_t expected = armed;
    if (m_word.compare_exchange_strong(expected, sleeping, std::memory_order_acquire)) {
        while (m_word.load(std::memory_order_acquire) == sleeping) {
            // The time-out is absolute on the monotonic clock that steady_clock reads.
            if (futex(&m_word, FUTEX_WAIT_BITSET, sleeping, deadlineMs == UINT64_MAX ? nullptr : &at) != 0 &&
                errno == ETIMEDOUT) {
                break;
            }
        }
    }
    lock.lock();
}

void Waiter::sleepPolling(std::unique_lock<WaitLock>& lock, std::uint64_t deadlineMs) {
    if (!m_wakeDescriptor) {
        m_wakeDescriptor = std::make_shared<WakeDescriptor>();
    }
    boost::container::small_vector<pollfd, 8> entries;
    for (const int descriptor : m_watched) {
        entries.push_back(pollfd{descriptor, POLLIN, 0});
    }
    const int wakeFd = m_wakeDescriptor->fd();
    if (wakeFd >= 0) {
        entries.push_back(pollfd{wakeFd, POLLIN, 0});
    }
    lock.unlock();
    // A waker that came first has already turned the word to woken: then there is no sleep.
    std::uint32_t expected = armed;
    if (m_word.compare_exchange_strong(expected, polling, std::memory_order_acquire)) {
        ::poll(entries.data(), entries.size(), pollTimeout(deadlineMs, wakeFd >= 0));
        // Wakes from now on find the waiter woken and need not write to it. One that wrote after
        // the poll ended is drained by the next poll it ends early.
        m_word.exchange(woken, std::memory_order_acquire);
        if (wakeFd >= 0 && entries.back().revents != 0) {
            m_wakeDescriptor->drain();
        }
    }
    lock.lock();
}

void WaitLock::unlock() {
    if (m_wakes.empty() && m_descriptorWakes.empty()) {
        m_mutex.unlock();
        return;
    }
    // Taken out under the lock, woken after it: a woken thread goes straight to the lock. Kept on
    // the stack, not in a thread-local, since threads also take the lock while they end.
    boost::container::small_vector<std::atomic<std::uint32_t>*, 8> wakes(m_wakes.begin(), m_wakes.end());
    m_wakes.clear();
    boost::container::small_vector<std::shared_ptr<WakeDescriptor>, 4> descriptorWakes(
        std::make_move_iterator(m_descriptorWakes.begin()),
        std::make_move_iterator(m_descriptorWakes.end()));
    m_descriptorWakes.clear();
    m_mutex.unlock();
    for (auto* word : wakes) {
        futex(word, FUTEX_WAKE, 1, nullptr);
    }
    for (const auto& descriptor : descriptorWakes) {
        descriptor->signal();
    }
}

WaitLock& waitLock() {
    static WaitLock lock;
    return lock;
}

Waitable::~Waitable() = default;

void Waitable::removeWaiter(Waiter* waiter) {
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
}

void StateWaitable::setSignalled(bool signalled) {
    std::lock_guard lock(waitLock());
    setSignalledLocked(signalled);
}

void StateWaitable::setSignalledLocked(bool signalled) {
    m_signalled = signalled;
    if (signalled) {
        wakeWaiters();
    }
}

bool DescriptorWaitable::isSignalled() const {
    if (m_descriptor < 0) {
        return false;
    }
    pollfd entry{m_descriptor, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

void DescriptorWaitable::setDescriptorLocked(int descriptor) {
    if (descriptor == m_descriptor) {
        return;
    }
    m_descriptor = descriptor;
    // Sleeps that watch the old one watch the new one once they wake.
    wakeWaiters();
}

HANDLE makeHandle(std::shared_ptr<KernelObject> object) {
    auto entry = std::make_unique<HandleEntry>();
    entry->waitable = dynamic_cast<Waitable*>(object.get());
    entry->object = std::move(object);
    HANDLE handle = entry.get();
    auto& shard = handleTable().shardOf(handle);
    std::lock_guard lock(shard.mutex);
    shard.entries.emplace(handle, std::move(entry));
    return handle;
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) {
    Waitable* waitable = nullptr;
    return findHandle(handle, waitable);
}

bool lookupWaitables(const HANDLE* handles, DWORD count, std::shared_ptr<Waitable>* keep, Waitable** objects) {
    for (DWORD i = 0; i < count; ++i) {
        Waitable* waitable = nullptr;
        std::shared_ptr<KernelObject> object = findHandle(handles[i], waitable);
        if (!object || waitable == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        objects[i] = waitable;
        // Shares ownership with the handle's object without a cast.
        keep[i] = std::shared_ptr<Waitable>(std::move(object), waitable);
    }
    return true;
}

std::size_t openHandleCount() {
    std::size_t count = 0;
    for (auto& shard : handleTable().shards) {
        std::lock_guard lock(shard.mutex);
        count += shard.entries.size();
    }
    return count;
}

DWORD waitForObjects(std::span<Waitable* const> objects, bool waitAll, DWORD timeoutMs) {
    ClockSource& source = clockSource();
    std::unique_lock lock(waitLock());
    const std::uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : source.nowMs() + timeoutMs;
    Waiter& waiter = Waiter::current();
    bool registered = false;
    boost::container::small_vector<int, 4> watched;
    auto finish = [&](DWORD result) {
        waiter.watch({});
        if (registered) {
            for (Waitable* object : objects) {
                object->removeWaiter(&waiter);
            }
        }
        return result;
    };
    for (;;) {
        if (auto result = satisfy(objects, waitAll)) {
            return finish(*result);
        }
        if (timeoutMs != INFINITE && source.nowMs() >= deadline) {
            return finish(WAIT_TIMEOUT);
        }
        if (!registered) {
            for (Waitable* object : objects) {
                object->addWaiter(&waiter);
            }
            registered = true;
        }
        watched.clear();
        for (Waitable* object : objects) {
            if (const int descriptor = object->descriptor(); descriptor >= 0) {
                watched.push_back(descriptor);
            }
        }
        waiter.watch(std::span<const int>(watched.data(), watched.size()));
        waiter.arm();
        if (timeoutMs == INFINITE) {
            waiter.sleep(lock, UINT64_MAX);
        } else {
            source.sleep(lock, waiter, deadline);
        }
    }
}

DWORD waitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD timeoutMs) {
    boost::container::small_vector<Waitable*, 8> raw;
    for (const auto& object : objects) {
        raw.push_back(object.get());
    }
    return waitForObjects(std::span<Waitable* const>(raw.data(), raw.size()), waitAll, timeoutMs);
}

}  // namespace platform::kernel

using namespace platform::kernel;

BOOL CloseHandle(HANDLE handle) {
    std::unique_ptr<HandleEntry> entry;
    {
        auto& shard = handleTable().shardOf(handle);
        std::lock_guard lock(shard.mutex);
        auto it = shard.entries.find(handle);
        if (it == shard.entries.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        entry = std::move(it->second);
        shard.entries.erase(it);
    }
    g_closes.fetch_add(1, std::memory_order_release);
    // Outside the table lock: closing can release the object, whose destructor may close handles.
    entry->object->onHandleClosed();
    return TRUE;
}
