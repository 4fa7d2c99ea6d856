#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/kernel/Kernel.h"
#include "platform/kernel/ThreadStacks.h"

namespace {

using platform::UniqueHandle;

// A thread that notes where its stack lies, says so, and ends with its number once told to.
struct StackProbe {
    DWORD number = 0;
    HANDLE ready = nullptr;
    HANDLE go = nullptr;
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    std::uintptr_t local = 0;

    static DWORD WINAPI run(LPVOID self) {
        auto& probe = *static_cast<StackProbe*>(self);
        int onTheStack = 0;
        probe.local = reinterpret_cast<std::uintptr_t>(&onTheStack);
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* base = nullptr;
            std::size_t size = 0;
            pthread_attr_getstack(&attributes, &base, &size);
            pthread_attr_destroy(&attributes);
            probe.low = reinterpret_cast<std::uintptr_t>(base);
            probe.high = probe.low + size;
        }
        SetEvent(probe.ready);
        WaitForSingleObject(probe.go, INFINITE);
        return probe.number;
    }
};

// Runs `count` threads at once, each asking for `stackSize`, until every one has noted its stack;
// then lets them end and checks their exit codes. The stacks they ran on, lowest first.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> runAtOnce(int count, SIZE_T stackSize) {
    UniqueHandle<> go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<StackProbe> probes(count);
    std::vector<UniqueHandle<>> ready;
    std::vector<HANDLE> threads;
    for (int n = 0; n < count; ++n) {
        ready.emplace_back(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        probes[n].number = static_cast<DWORD>(n);
        probes[n].ready = ready.back().get();
        probes[n].go = go.get();
        threads.push_back(CreateThread(nullptr, stackSize, &StackProbe::run, &probes[n], 0, nullptr));
        EXPECT_NE(threads.back(), nullptr);
    }
    for (auto& event : ready) EXPECT_EQ(WaitForSingleObject(event.get(), INFINITE), WAIT_OBJECT_0);
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> stacks;
    for (const auto& probe : probes) {
        EXPECT_GE(probe.local, probe.low);
        EXPECT_LT(probe.local, probe.high);
        EXPECT_GE(probe.high - probe.low, stackSize);
        stacks.emplace_back(probe.low, probe.high);
    }
    SetEvent(go.get());
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE),
              WAIT_OBJECT_0);
    for (int n = 0; n < count; ++n) {
        DWORD code = 99;
        EXPECT_TRUE(GetExitCodeThread(threads[n], &code));
        EXPECT_EQ(code, static_cast<DWORD>(n));
        CloseHandle(threads[n]);
    }
    std::sort(stacks.begin(), stacks.end());
    return stacks;
}

void expectApart(const std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& stacks) {
    for (std::size_t i = 1; i < stacks.size(); ++i) EXPECT_LE(stacks[i - 1].second, stacks[i].first);
}

}  // namespace

// Threads that run at once each have a stack of their own, as large as asked for; once they have
// ended, new threads of the same size run on their stacks, again each on its own.
TEST(Threads, ThreadsRunningAtOnceHaveTheirOwnStacksAndEndedThreadsLendThemToNewOnes) {
    constexpr int count = 8;
    constexpr SIZE_T large = 16 * 1024 * 1024;
    const auto first = runAtOnce(count, large);
    expectApart(first);
    platform::kernel::ThreadStacks::instance().settle();
    const auto second = runAtOnce(count, large);
    expectApart(second);
    EXPECT_EQ(second, first);
    // Threads of another size take stacks of their own.
    platform::kernel::ThreadStacks::instance().settle();
    const auto other = runAtOnce(2, 0);
    expectApart(other);
    for (const auto& stack : other) EXPECT_EQ(std::count(first.begin(), first.end(), stack), 0);
}
