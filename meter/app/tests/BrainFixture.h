#pragma once
// The mediator on a simulated board with its parameters and texts loaded, the meter clock stopped
// and the program's pauses shortened; the main loop runs only while a test moves the clock on.

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "board/BoardState.h"
#include "meter/core/TimerInterface.h"
#include "meter/head/AmManagerEventInterface.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/StringManager.h"
#include "meter/resources/ProgramResources.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/UniqueHandle.h"
#include "testsupport/TempDir.h"

// Moves `clock` on by `ms`, then runs `brain`'s loop until every timer due by then has run.
// The clock moves before the loop starts, never while it runs: the loop turns the time to its next
// timer into a relative wait, and a clock moved between the two would push that wait's end past
// the new time by as much again, where a manual clock never gets, and the loop would sleep for good.
template <class Mediator>
void runTimersDueAfter(Mediator& brain, platform::kernel::ManualClock& clock, std::uint64_t ms) {
    platform::UniqueHandle<> done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    platform::UniqueHandle<> stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Due with the timers due at the same time, it runs after them.
    Timer probe(static_cast<AmManagerEventInterface&>(brain));
    probe.start([&] { SetEvent(done.get()); }, static_cast<std::uint32_t>(ms));
    clock.advance(ms);
    std::thread loop([&] { brain.run(stop.get()); });
    WaitForSingleObject(done.get(), INFINITE);
    SetEvent(stop.get());
    loop.join();
}

class MeterEnvironment {
public:
    explicit MeterEnvironment(std::uint64_t startMs = 0) : m_clock(startMs) {
        registerProgramResources();
        ParameterStore::registerParameters();
        StringManager::init(GetModuleHandleW(nullptr));
        platform::kernel::setSleepScale(0.001);
    }
    ~MeterEnvironment() { platform::kernel::setSleepScale(1.0); }

    // Runs `brain`'s loop until the clock has moved `ms` on and every timer due by then has run.
    template <class Mediator>
    void advance(Mediator& brain, std::uint64_t ms) {
        runTimersDueAfter(brain, m_clock.clock(), ms);
    }

    platform::kernel::ManualClockScope& clock() { return m_clock; }
    board::BoardState& board() { return m_board; }
    const std::filesystem::path& runDir() const { return m_dir.path(); }

private:
    platform::kernel::ManualClockScope m_clock;
    testsupport::TempDir m_dir;
    board::BoardState m_board{m_dir.path()};
};
