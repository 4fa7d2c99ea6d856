/*
 * Checks that pinToOneCore leaves a thread on the lowest-numbered processor its affinity mask
 * allows, by reading that mask back from the kernel.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

std::vector<int> cpusOfThisThread() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    }
    return cpus;
}

// As under `taskset -c <last two>`: the thread may use only the last two processors it had.
TEST(PinToOneCoreTest, PinsToTheFirstProcessorTheThreadMayUseNotProcessorZero) {
    const std::vector<int> all = cpusOfThisThread();
    // With three or more, the last two leave out the first, so a pin to all[0] would show up as a
    // failure.
    if (all.size() < 3)
        GTEST_SKIP() << "needs three processors";
    std::vector<int> pinned;
    // A mask belongs to one thread, so narrowing it here leaves the test runner's own unchanged.
    std::thread thread([&] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        CPU_SET(all[all.size() - 2], &allowed);
        CPU_SET(all.back(), &allowed);
        ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
        pinToOneCore();
        pinned = cpusOfThisThread();
    });
    thread.join();
    EXPECT_EQ(pinned, std::vector<int>{all[all.size() - 2]});
}

}  // namespace
