#include <gtest/gtest.h>

#include "board/BoardState.h"
#include "platform/kernel/Kernel.h"
#include "sim/head/HeadEvents.h"
#include "sim/head/HeadSimulator.h"
#include "testsupport/TempDir.h"

namespace {

using sim::head::HeadSimulator;
using sim::head::HeadTimings;

class HeadSimulatorTest : public testing::Test {
protected:
    testsupport::TempDir dir;
    board::BoardState board{dir.path()};
};

TEST_F(HeadSimulatorTest, FollowsTheBoardsHeadPower) {
    BSP_AnalogModulePowerEnable(TRUE);
    HeadSimulator simulator(board, sim::head::HeadProfile::thermopile(), HeadTimings::immediate());
    EXPECT_TRUE(simulator.head().powered());
    BSP_AnalogModulePowerEnable(FALSE);
    EXPECT_FALSE(simulator.head().powered());
}

TEST_F(HeadSimulatorTest, TheBoardOutlivesTheSimulator) {
    { HeadSimulator simulator(board); }
    EXPECT_TRUE(BSP_AnalogModulePowerEnable(TRUE));
    EXPECT_EQ(CreateFileW(L"ANM0:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST_F(HeadSimulatorTest, StreamsAtItsOwnPaceOnTheClock) {
    platform::kernel::ManualClockScope clock;
    HeadTimings timings = HeadTimings::immediate();
    timings.streamPeriodMs = 100;
    timings.samplesPerBlock = 2;
    HeadSimulator simulator(board, sim::head::HeadProfile::thermopile(), timings);
    simulator.head().setValues(sim::head::ValueSequence::constant(25.0));
    BSP_AnalogModulePowerEnable(TRUE);
    platform::UniqueHandle<> device(
        CreateFileW(L"ANM0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD on = 1;
    ASSERT_TRUE(DeviceIoControl(device.get(),
                                CTL_CODE(40000, 3000, METHOD_BUFFERED, FILE_ANY_ACCESS), &on,
                                sizeof on, nullptr, 0, nullptr, nullptr));
    HANDLE raw = nullptr;
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(device.get(),
                                CTL_CODE(40000, 3001, METHOD_BUFFERED, FILE_ANY_ACCESS), nullptr, 0,
                                &raw, sizeof raw, &returned, nullptr));
    EXPECT_EQ(returned, sizeof(HANDLE));
    platform::UniqueHandle<> ready(raw);

    clock.awaitSleepers(1);
    EXPECT_EQ(WaitForSingleObject(ready.get(), 0), WAIT_TIMEOUT);
    clock.advance(100);
    ASSERT_EQ(WaitForSingleObject(ready.get(), INFINITE), WAIT_OBJECT_0);
    char block[1024];
    ASSERT_TRUE(DeviceIoControl(device.get(),
                                CTL_CODE(40000, 3003, METHOD_BUFFERED, FILE_ANY_ACCESS), nullptr, 0,
                                block, sizeof block, &returned, nullptr));
    EXPECT_EQ(std::string(block, returned), "@*2.50000E+001\r\n*2.50000E+001\r\n");
}

TEST_F(HeadSimulatorTest, ProgramOptions) {
    HeadSimulator simulator(board);
    BSP_AnalogModulePowerEnable(TRUE);
    EXPECT_TRUE(simulator.selectProfile("pyro-energy"));
    EXPECT_EQ(simulator.head().profile().typeCode, "PY");
    // The sensor attached from the start is no news.
    EXPECT_EQ(simulator.head().pendingEvents(), 0u);
    EXPECT_FALSE(simulator.selectProfile("laser"));
    EXPECT_TRUE(simulator.setValueSequence("constant:2"));
    EXPECT_FALSE(simulator.setValueSequence("constant"));
    EXPECT_TRUE(simulator.injectFault("unresponsive"));
    EXPECT_TRUE(simulator.injectFault("start-in-loader"));
    EXPECT_TRUE(simulator.head().inLoader());
    EXPECT_FALSE(simulator.injectFault("melt"));
    for (const std::string& name : sim::head::HeadProfile::names()) {
        EXPECT_TRUE(sim::head::HeadProfile::named(name)) << name;
    }
}

}  // namespace
