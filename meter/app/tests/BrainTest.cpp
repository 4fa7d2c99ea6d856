/*
 * Checks that a Brain's timers call back on the thread running its loop and that their ids form
 * one sequence, then that command-line parsing gives either values or a refusal with a message.
 * The Brain cases use a fixture whose board, ports and head exist before a Brain is built. The
 * parsing cases need no fixture; each passes one message string to successive parses and tests the
 * result before reading fields from it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "board/BoardState.h"
#include "board/HostPorts.h"
#include "meter/app/Brain.h"
#include "meter/app/ProgramOptions.h"
#include "platform/kernel/Kernel.h"
#include "sim/head/HeadSimulator.h"
#include "testsupport/TempDir.h"

namespace {

using platform::UniqueHandle;

// Brain builds the measurement manager, whose thread opens the head, and the host link, whose
// thread opens the host ports: a board, a head and ports for them.
class BrainTest : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the board and the ports take this
    // folder's path and the head takes the board, so the folder must come first.
    testsupport::TempDir dir;
    board::BoardState board{dir.path()};
    // Declared ahead of ports, whose initializer passes it to open and so needs it already
    // constructed.
    std::string portsError;
    std::unique_ptr<board::HostPorts> ports = board::HostPorts::open(dir.path(), {}, portsError);
    sim::head::HeadSimulator head{board, sim::head::HeadProfile::thermopile(),
                                  sim::head::HeadTimings::immediate()};
};

// Manual reset and not signalled at first: once set it stays set, so a wait that starts late still
// sees it and no wait uses it up.
UniqueHandle<> manualEvent() { return UniqueHandle<>(CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

TEST_F(BrainTest, PlainTimerFiresWhenTheWaitTimesOutAndStopEndsTheLoop) {
    // Declared first so that it is in place before the Brain is built and is destroyed after the
    // timer and the Brain.
    platform::kernel::ManualClockScope clock;
    Brain brain;
    auto fired = manualEvent();
    auto stop = manualEvent();
    Timer timer(brain);
    // Written on the loop thread and read here only after join, which orders the two accesses; no
    // atomic is needed.
    DWORD callbackThread = 0;
    timer.start([&] {
        callbackThread = GetCurrentThreadId();
        SetEvent(fired.get());
    }, 1000);
    DWORD loopThread = 0;
    std::thread loop([&] {
        loopThread = GetCurrentThreadId();
        brain.run(stop.get());
    });
    // The loop must be asleep before time moves, or the steps below could pass before its wait has
    // begun.
    clock.awaitSleepers(1);
    // One millisecond short of the 1000 asked for, so the zero-timeout wait must find nothing; the
    // next step of 1 reaches 1000 exactly.
    clock.advance(999);
    EXPECT_EQ(WaitForSingleObject(fired.get(), 0), WAIT_TIMEOUT);
    clock.advance(1);
    // The callback runs on the other thread and may come after advance has returned, hence a real
    // wait and not a poll.
    ASSERT_EQ(WaitForSingleObject(fired.get(), INFINITE), WAIT_OBJECT_0);
    // Must come before join: the loop runs until this event is set, and join would otherwise wait
    // for ever.
    SetEvent(stop.get());
    loop.join();
    EXPECT_EQ(callbackThread, loopThread);
}

TEST_F(BrainTest, TimerIdsAreSharedByAllInterfaces) {
    Brain brain;
    // One object seen through two of its interfaces: a timer made through either must draw its id
    // from the same counter, so the second follows the first directly.
    AmManagerEventInterface& head = brain;
    UiManagerOutInterface& screens = brain;
    Timer first(head);
    Timer second(screens);
    EXPECT_EQ(second.id(), first.id() + 1);
}

TEST(ProgramOptions, SimulatorOptions) {
    std::string message;
    // Mixes the two spellings, a value as the next argument and a value after '='. The repeated
    // --head-fault adds to a list in the order given; it does not replace the earlier value.
    auto options = ProgramOptions::parse(
        {"--head", "photodiode", "--head-values=ramp:0:3:30", "--head-fault", "fail-writes:3",
         "--head-fault", "persistent-events", "--display=headless"},
        message);
    ASSERT_TRUE(options) << message;
    EXPECT_EQ(options->headProfile, "photodiode");
    EXPECT_EQ(options->headValues, "ramp:0:3:30");
    EXPECT_EQ(options->headFaults, (std::vector<std::string>{"fail-writes:3", "persistent-events"}));
    EXPECT_EQ(options->display, ProgramOptions::Display::headless);
    EXPECT_EQ(ProgramOptions::parse({}, message)->headProfile, "thermopile");
}

TEST(ProgramOptions, HeadFirmwareVersions) {
    std::string message;
    auto options =
        ProgramOptions::parse({"--head-version", "124", "--head-upgrade-version=98"}, message);
    ASSERT_TRUE(options) << message;
    EXPECT_EQ(options->headVersion, 124);
    EXPECT_EQ(options->headUpgradeVersion, 98);
    options = ProgramOptions::parse({}, message);
    EXPECT_FALSE(options->headVersion);
    EXPECT_FALSE(options->headUpgradeVersion);
    // Refused in turn for a point, no digits, a sign, too many digits and a letter prefix: 124 is
    // taken as a plain number, never as "1.24".
    for (const char* bad : {"1.24", "", "-1", "12345", "SA1.24"}) {
        EXPECT_FALSE(ProgramOptions::parse({"--head-version", bad}, message)) << bad;
    }
}

TEST(ProgramOptions, DisksAndBattery) {
    std::string message;
    auto options = ProgramOptions::parse({}, message);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->disks, 1);
    EXPECT_FALSE(options->battery);
    // The battery fields are value, supply and the word charging, parted by colons:
    // 3500:12000:charging.
    options = ProgramOptions::parse({"--disks", "2", "--battery=3500:12000:charging"}, message);
    ASSERT_TRUE(options) << message;
    EXPECT_EQ(options->disks, 2);
    ASSERT_TRUE(options->battery);
    EXPECT_EQ(options->battery->value, 3500);
    EXPECT_EQ(options->battery->supply, 12000);
    EXPECT_TRUE(options->battery->charging);
    // Only the first battery field is required; a missing supply reads as 0 and a missing third
    // field as not charging.
    options = ProgramOptions::parse({"--battery", "3400"}, message);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->battery->supply, 0);
    EXPECT_FALSE(options->battery->charging);
    // Covers a count above 2, a negative one, trailing text after a number, an empty or
    // non-numeric battery value, a third field other than charging, and a fourth field.
    for (const char* bad : {"--disks=3", "--disks=-1", "--disks=1x", "--battery=", "--battery=a",
                            "--battery=1:2:full", "--battery=1:2:charging:4"}) {
        EXPECT_FALSE(ProgramOptions::parse({bad}, message)) << bad;
    }
}

TEST(ProgramOptions, RunFolderFromTheCommandLineOrTheDefault) {
    std::string message;
    auto options = ProgramOptions::parse({"--run-dir", "/tmp/meter-a"}, message);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->runDir, "/tmp/meter-a");
    options = ProgramOptions::parse({"--run-dir=/tmp/meter-b"}, message);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->runDir, "/tmp/meter-b");
    options = ProgramOptions::parse({}, message);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->runDir, ProgramOptions::defaultRunDir());
    // An option lacking its value gets the same message as an unknown one.
    EXPECT_FALSE(ProgramOptions::parse({"--run-dir"}, message));
    EXPECT_NE(message.find("unknown or incomplete option '--run-dir'"), std::string::npos);
    EXPECT_FALSE(ProgramOptions::parse({"--display", "vga"}, message));
    // Help also returns no options, so the caller has to show the message; rfind from position 0
    // matches only when the usage text comes first.
    EXPECT_FALSE(ProgramOptions::parse({"--help"}, message));
    EXPECT_EQ(message.rfind("usage: veltrix", 0), 0u);
}

}  // namespace
