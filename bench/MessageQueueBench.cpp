// A message round trip between two threads: through a pair of MessageQueues with the reader
// sleeping in WaitForMultipleObjects, beside the same round trip over a bare mutex and
// condition variable.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "meter/core/MessageQueue.h"
#include "platform/kernel/Kernel.h"

namespace {

void QueueRoundTrip(benchmark::State& state) {
    MessageQueue<int> toEcho;
    MessageQueue<int> back;
    std::thread echo([&] {
        HANDLE handles[] = {toEcho.readHandle()};
        for (;;) {
            WaitForMultipleObjects(1, handles, FALSE, INFINITE);
            auto message = toEcho.getMessage();
            if (*message < 0) return;
            back.putMessage(message);
        }
    });
    HANDLE handles[] = {back.readHandle()};
    int i = 0;
    for (auto _ : state) {
        toEcho.putMessage(std::make_unique<int>(i++));
        WaitForMultipleObjects(1, handles, FALSE, INFINITE);
        benchmark::DoNotOptimize(back.getMessage());
    }
    toEcho.putMessage(std::make_unique<int>(-1));
    echo.join();
}
BENCHMARK(QueueRoundTrip)->UseRealTime();

// One slot per direction, guarded by a mutex and signalled with a condition variable.
struct Slot {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_ptr<int> value;

    void put(std::unique_ptr<int> v) {
        {
            std::lock_guard lock(mutex);
            value = std::move(v);
        }
        cv.notify_one();
    }
    std::unique_ptr<int> take() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return value != nullptr; });
        return std::move(value);
    }
};

void ConditionVariableRoundTrip(benchmark::State& state) {
    Slot toEcho;
    Slot back;
    std::thread echo([&] {
        for (;;) {
            auto message = toEcho.take();
            if (*message < 0) return;
            back.put(std::move(message));
        }
    });
    int i = 0;
    for (auto _ : state) {
        toEcho.put(std::make_unique<int>(i++));
        benchmark::DoNotOptimize(back.take());
    }
    toEcho.put(std::make_unique<int>(-1));
    echo.join();
}
BENCHMARK(ConditionVariableRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
