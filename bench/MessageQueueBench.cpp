// A message round trip between two threads: through a pair of MessageQueues with the reader
// sleeping in WaitForMultipleObjects, beside the same round trip over the bare mechanisms under
// it: a futex word per direction that wakes only a sleeping reader (the fastest honest baseline),
// an eventfd per direction, and a mutex with a condition variable. Each runs with the two threads
// pinned to two cores of their own (/2) and to one shared core (/1). After the runs, the queue's
// time is printed as a ratio to each baseline; the goal is at most 1.25 times the futex round trip
// on two cores and 1.4 times on one.

#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Figures.h"
#include "meter/core/MessageQueue.h"
#include "platform/kernel/Kernel.h"

namespace {

// Pins the calling thread to one processor for the life of the scope.
class Pin {
public:
    explicit Pin(int cpu) {
        pthread_getaffinity_np(pthread_self(), sizeof m_previous, &m_previous);
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    }
    ~Pin() { pthread_setaffinity_np(pthread_self(), sizeof m_previous, &m_previous); }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

private:
    cpu_set_t m_previous;
};

// The processors of the two threads: two of their own, or one for both.
std::pair<int, int> placement(const benchmark::State& state) {
    static const std::vector<int> cpus = allowedCpus();
    const int first = cpus.empty() ? 0 : cpus.front();
    const int second = state.range(0) == 2 && cpus.size() > 1 ? cpus[1] : first;
    return {first, second};
}

// Runs `Channel`'s round trip: the benchmark thread sends on direction 0 and waits on 1, an echo
// thread answers each message; a negative value ends the echo.
template <class Channel>
void roundTrip(benchmark::State& state) {
    const auto [mine, echoes] = placement(state);
    Pin pin(mine);
    Channel channel;
    std::thread echo([&, cpu = echoes] {
        Pin echoPin(cpu);
        for (;;) {
            const int value = channel.receive(0);
            if (value < 0) return;
            channel.send(1, value);
        }
    });
    int i = 0;
    for (auto _ : state) {
        channel.send(0, i++);
        benchmark::DoNotOptimize(channel.receive(1));
    }
    channel.send(0, -1);
    echo.join();
}

struct QueueChannel {
    MessageQueue<int> queues[2];

    void send(int direction, int value) { queues[direction].putMessage(std::make_unique<int>(value)); }
    int receive(int direction) {
        HANDLE handles[] = {queues[direction].readHandle()};
        WaitForMultipleObjects(1, handles, FALSE, INFINITE);
        return *queues[direction].getMessage();
    }
};

// One word per direction: 0 empty, 1 empty with the reader asleep (or about to sleep) in
// FUTEX_WAIT on it, else the value + 3 (the end, -1, must read as neither). A send wakes the
// reader only when it announced that it sleeps, so a reader that is awake costs no system call:
// the fastest honest ping-pong, with the reader sleeping whenever nothing is there, as the
// queue's does.
struct FutexChannel {
    std::atomic<std::uint32_t> words[2] = {0, 0};

    static constexpr std::uint32_t asleep = 1;

    static long futex(std::atomic<std::uint32_t>& word, int op, std::uint32_t value) {
        return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), op | FUTEX_PRIVATE_FLAG, value, nullptr,
                       nullptr, 0);
    }
    void send(int direction, int value) {
        if (words[direction].exchange(static_cast<std::uint32_t>(value + 3),
                                      std::memory_order_acq_rel) == asleep) {
            futex(words[direction], FUTEX_WAKE, 1);
        }
    }
    int receive(int direction) {
        std::atomic<std::uint32_t>& word = words[direction];
        std::uint32_t taken = word.exchange(0, std::memory_order_acquire);
        while (taken <= asleep) {
            // Announce the sleep; a value that came meanwhile makes the announcement fail.
            std::uint32_t empty = 0;
            if (word.compare_exchange_strong(empty, asleep, std::memory_order_acq_rel)) {
                futex(word, FUTEX_WAIT, asleep);
            }
            taken = word.exchange(0, std::memory_order_acquire);
        }
        return static_cast<int>(taken) - 3;
    }
};

// One eventfd per direction; the count carries the value + 2 (a count of 0 would wake no one).
struct EventfdChannel {
    int fds[2] = {eventfd(0, EFD_CLOEXEC), eventfd(0, EFD_CLOEXEC)};

    ~EventfdChannel() {
        close(fds[0]);
        close(fds[1]);
    }
    void send(int direction, int value) {
        const std::uint64_t count = static_cast<std::uint64_t>(value + 2);
        [[maybe_unused]] auto written = write(fds[direction], &count, sizeof count);
    }
    int receive(int direction) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = read(fds[direction], &count, sizeof count);
        return static_cast<int>(count) - 2;
    }
};

// One slot per direction, guarded by a mutex and signalled with a condition variable.
struct ConditionVariableChannel {
    struct Slot {
        std::mutex mutex;
        std::condition_variable cv;
        std::unique_ptr<int> value;
    } slots[2];

    void send(int direction, int value) {
        Slot& slot = slots[direction];
        {
            std::lock_guard lock(slot.mutex);
            slot.value = std::make_unique<int>(value);
        }
        slot.cv.notify_one();
    }
    int receive(int direction) {
        Slot& slot = slots[direction];
        std::unique_lock lock(slot.mutex);
        slot.cv.wait(lock, [&] { return slot.value != nullptr; });
        return *std::exchange(slot.value, nullptr);
    }
};

void QueueRoundTrip(benchmark::State& state) { roundTrip<QueueChannel>(state); }
void FutexRoundTrip(benchmark::State& state) { roundTrip<FutexChannel>(state); }
void EventfdRoundTrip(benchmark::State& state) { roundTrip<EventfdChannel>(state); }
void ConditionVariableRoundTrip(benchmark::State& state) { roundTrip<ConditionVariableChannel>(state); }

// Cores: 2 (each thread pinned alone) and 1 (both pinned to one).
BENCHMARK(QueueRoundTrip)->ArgName("cores")->Arg(2)->Arg(1)->UseRealTime();
BENCHMARK(FutexRoundTrip)->ArgName("cores")->Arg(2)->Arg(1)->UseRealTime();
BENCHMARK(EventfdRoundTrip)->ArgName("cores")->Arg(2)->Arg(1)->UseRealTime();
BENCHMARK(ConditionVariableRoundTrip)->ArgName("cores")->Arg(2)->Arg(1)->UseRealTime();

// The queue's time as a ratio to each baseline's, on two cores and on one, from the medians of
// the repetitions.
const bool declared = [] {
    struct Baseline {
        const char* name;
        const char* label;
        double goalOnTwo;
        double goalOnOne;
    };
    const Baseline baselines[] = {{"FutexRoundTrip", "futex ping-pong", 1.25, 1.4},
                                  {"EventfdRoundTrip", "eventfd ping-pong", 0, 0},
                                  {"ConditionVariableRoundTrip", "condition variable", 0, 0}};
    for (const std::string cores : {"2", "1"}) {
        for (const Baseline& baseline : baselines) {
            const double goal = cores == "2" ? baseline.goalOnTwo : baseline.goalOnOne;
            Figures::instance().ratio(
                std::string("QueueRoundTrip / ") + baseline.name + ", " + cores + " core(s)",
                RunValue::wallTime("QueueRoundTrip/cores:" + cores, "us"),
                RunValue::wallTime(std::string(baseline.name) + "/cores:" + cores, "us"), baseline.label,
                goal > 0 ? Figures::Goal::most(goal) : Figures::Goal{});
        }
    }
    return true;
}();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
