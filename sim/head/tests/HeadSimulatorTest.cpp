/*
 * Tests the simulator around the head: board power, streaming on the clock, program options and
 * what survives in the run folder. Some tests go through the opened device, while others hand
 * control codes straight to the head with transact(). A restart of the program is played by
 * destroying one simulator and building another on the same board and folder. The last tests use
 * several threads to check how saves behave while the disk is slow or when they come together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/BoardState.h"
#include "platform/kernel/Kernel.h"
#include "sim/head/HeadEvents.h"
#include "sim/head/HeadSimulator.h"
#include "testsupport/TempDir.h"

namespace {

using sim::head::HeadSimulator;
using sim::head::HeadTimings;
using sim::head::SimulatedHead;

class HeadSimulatorTest : public testing::Test {
protected:
    // The folder is declared before the board that works in it, so it is also removed after the
    // board is gone.
    testsupport::TempDir dir;
    board::BoardState board{dir.path()};
};

TEST_F(HeadSimulatorTest, FollowsTheBoardsHeadPower) {
    BSP_AnalogModulePowerEnable(TRUE);
    HeadSimulator simulator(board, sim::head::HeadProfile::thermopile(), HeadTimings::immediate());
    EXPECT_TRUE(simulator.head().powered());
    // The simulator was built on a board already powered, so the first check covers the state
    // found at the start and this one a later change.
    BSP_AnalogModulePowerEnable(FALSE);
    EXPECT_FALSE(simulator.head().powered());
}

TEST_F(HeadSimulatorTest, TheBoardOutlivesTheSimulator) {
    { HeadSimulator simulator(board); }
    // The simulator is already destroyed here, so the board must not call back into it when the
    // power changes.
    EXPECT_TRUE(BSP_AnalogModulePowerEnable(TRUE));
    // Even with the power on, the device cannot be opened once no simulator stands behind it.
    EXPECT_EQ(CreateFileW(L"ANM0:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST_F(HeadSimulatorTest, StreamsAtItsOwnPaceOnTheClock) {
    // The manual clock is in place before the simulator is built, so the stream's pace depends on
    // advance() and not on real time.
    platform::kernel::ManualClockScope clock;
    HeadTimings timings = HeadTimings::immediate();
    // One step of 100 ms is expected to bring one whole block with both samples in it.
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
    // The event handle belongs to the caller; the wrapper closes it at the end of the test.
    platform::UniqueHandle<> ready(raw);

    // Waits until the streaming side sleeps on the clock. Advancing earlier could let it start its
    // period after the step, and the wait below would then not end.
    clock.awaitSleepers(1);
    EXPECT_EQ(WaitForSingleObject(ready.get(), 0), WAIT_TIMEOUT);
    clock.advance(100);
    // The clock has moved, but another thread still has to run and signal, so this wait has no
    // time limit that a slow machine could miss.
    ASSERT_EQ(WaitForSingleObject(ready.get(), INFINITE), WAIT_OBJECT_0);
    char block[1024];
    ASSERT_TRUE(DeviceIoControl(device.get(),
                                CTL_CODE(40000, 3003, METHOD_BUFFERED, FILE_ANY_ACCESS), nullptr, 0,
                                block, sizeof block, &returned, nullptr));
    // The marker "@" stands once at the head of the block, while each sample has its own "*" and
    // line end.
    EXPECT_EQ(std::string(block, returned), "@*2.50000E+001\n*2.50000E+001\n");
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
    // A sequence name without its value is refused, just as unknown profile and fault names are.
    EXPECT_FALSE(simulator.setValueSequence("constant"));
    EXPECT_TRUE(simulator.injectFault("unresponsive"));
    EXPECT_TRUE(simulator.injectFault("start-in-loader"));
    EXPECT_TRUE(simulator.head().inLoader());
    EXPECT_FALSE(simulator.injectFault("melt"));
    // Guards against a name that is listed but that named() does not find.
    for (const std::string& name : sim::head::HeadProfile::names()) {
        EXPECT_TRUE(sim::head::HeadProfile::named(name)) << name;
    }
}

}  // namespace

namespace {

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on the disk, without line end conversion.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One command to the head and its reply, as the meter's driver calls would exchange them.
std::string transact(sim::head::SimulatedHead& head, std::string command) {
    char reply[64];
    DWORD returned = 0;
    // A call that fails yields "failed", which has neither "@" nor "*" in front and so does not
    // pass for a reply.
    if (!head.ioControl(CTL_CODE(40000, 3002, METHOD_BUFFERED, FILE_ANY_ACCESS), command.data(),
                        static_cast<DWORD>(command.size()), reply, sizeof reply, &returned)) {
        return "failed";
    }
    return std::string(reply, returned);
}

// A one-block upgrade through the loader, as the meter runs it.
void upgrade(sim::head::SimulatedHead& head) {
    // Words 0x0101 sum to 0x10100.
    std::string block = "$WY" + std::string(512, '\x01') + std::string("\x01\x00\n", 3);
    // The order is fixed: enter the loader, erase, set the address, write, restart. The block's
    // sum of 0x10100 is sent as its low 16 bits, 0x0100, and the explicit length of 3 keeps the
    // zero byte inside the literal.
    for (const std::string& command : {std::string("$DL"), std::string("$ES 123"),
                                       std::string("$FA A000 A000"), block, std::string("$RS 8")}) {
        // The comparison covers the first two characters, because "$FA" also returns the address.
        // On a failure the message shows just the start of the command, not the 512 data bytes.
        ASSERT_EQ(transact(head, command).substr(0, 2), "@*") << command.substr(0, 8);
    }
}

TEST_F(HeadSimulatorTest, KeepsItsFirmwareVersionInTheRunFolder) {
    BSP_AnalogModulePowerEnable(TRUE);
    {
        HeadSimulator simulator(board, sim::head::HeadProfile::thermopile(), HeadTimings::immediate());
        EXPECT_EQ(transact(simulator.head(), "$VE"), "@*SA1.23\r\n");
        // Starting with the delivered version writes no file; it takes a change of version to
        // create one.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / HeadSimulator::firmwareFileName));
        simulator.setUpgradeVersion(124);
        upgrade(simulator.head());
        EXPECT_EQ(transact(simulator.head(), "$VE"), "@*SA1.24\r\n");
    }
    {
        // The next start of the program finds the upgraded head.
        HeadSimulator simulator(board, sim::head::HeadProfile::thermopile(), HeadTimings::immediate());
        EXPECT_EQ(simulator.head().firmwareVersion(), 124);
        EXPECT_EQ(transact(simulator.head(), "$VE"), "@*SA1.24\r\n");
        // Versions count in hundredths, so 98 reads as 0.98. The value set here must also outlast
        // the restart below.
        simulator.setFirmwareVersion(98);
        EXPECT_EQ(transact(simulator.head(), "$VE"), "@*SA0.98\r\n");
    }
    HeadSimulator again(board, sim::head::HeadProfile::thermopile(), HeadTimings::immediate());
    EXPECT_EQ(again.head().firmwareVersion(), 98);
}

TEST_F(HeadSimulatorTest, WithoutAnUpgradeVersionAnUpgradeKeepsTheVersion) {
    BSP_AnalogModulePowerEnable(TRUE);
    HeadSimulator simulator(board, sim::head::HeadProfile::thermopile(), HeadTimings::immediate());
    // No setUpgradeVersion() came before, so the version stays at 123 and there is nothing to keep
    // in a file.
    upgrade(simulator.head());
    EXPECT_EQ(transact(simulator.head(), "$VE"), "@*SA1.23\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / HeadSimulator::firmwareFileName));
}

}  // namespace

namespace {

// Adds restarts and power cycles to the fixture. The board's power is on before a simulator is
// started, so the head comes up powered.
class HeadFlashTest : public HeadSimulatorTest {
protected:
    HeadFlashTest() { BSP_AnalogModulePowerEnable(TRUE); }

    // Returned by pointer so that a test decides when the simulator ends. Another start() on the
    // same board and folder then plays the next run of the program.
    std::unique_ptr<HeadSimulator> start() {
        return std::make_unique<HeadSimulator>(board, sim::head::HeadProfile::thermopile(),
                                               HeadTimings::immediate());
    }
    void powerCycle() {
        // Off and on again with the same simulator: the head loses its working values but keeps
        // its flash.
        BSP_AnalogModulePowerEnable(FALSE);
        BSP_AnalogModulePowerEnable(TRUE);
    }
};

// What each save command stored is there at the next start of the program on the same run
// folder; a change that no save followed is not.
TEST_F(HeadFlashTest, WhatEachSaveStoredIsThereAtTheNextStart) {
    {
        auto simulator = start();
        // The four saves each follow the changes they are to keep. "$CQ 2 9000" and "$AQ 3" come
        // after the last of them, so the next start must not show them.
        for (const char* command : {"$CQ 1 10008", "$HC C", "$RQ 1", "$HC R", "$WN 1", "$ET 3",
                                    "$HC S", "$MA 2", "$DS 5", "$IC", "$CQ 2 9000", "$AQ 3"}) {
            // Looks at the second character alone, so the marker in front may differ.
            EXPECT_EQ(transact(simulator->head(), command).substr(1, 1), "*") << command;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / HeadSimulator::settingsFileName));
    auto simulator = start();
    // Factors are given in ten-thousandths: 10008 reads back as 1.0008, and "$RQ 1" as 0.0001. The
    // last number of the "$CQ 0" reply is divided by the first factor: 0.1234567890 / 1.0008 =
    // 0.1233581025. The second factor is still 1.0250 because 9000 was not saved.
    const struct {
        const char* query;
        const char* reply;
    } cases[] = {
        {"$CQ 0", "@* 1.0008 1.0250 0.5 0.1233581025\r\n"},
        {"$RQ 0", "@* 0.0001\r\n"},
        {"$AR", "@* 1 AUTO 30W 3W 300mW\r\n"},
        {"$ET 0", "@* 3 LOW MED HIGH\r\n"},
        {"$AQ 0", "@* 1 NONE 0.5sec 1min 10min 1hour\r\n"},
        {"$MA 0", "@* 2 50Hz 60Hz\r\n"},
        {"$DS 0", "@* 5\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transact(simulator->head(), c.query), c.reply) << c.query;
    }
}

TEST_F(HeadFlashTest, APowerCycleLosesWhatNoSaveFollowed) {
    auto simulator = start();
    SimulatedHead& head = simulator->head();
    // Only "$WN 2" has a save behind it. The later "$WN 0" and both factors are gone after the
    // power cycle, so "$AR" shows 2 and the factors read 1.0000 again.
    for (const char* command : {"$WN 2", "$HC S", "$CQ 1 5000", "$WN 0", "$RQ 20000"}) {
        transact(head, command);
    }
    powerCycle();
    EXPECT_EQ(transact(head, "$AR"), "@* 2 AUTO 30W 3W 300mW\r\n");
    EXPECT_EQ(transact(head, "$CQ 0"), "@* 1.0000 1.0250 0.5 0.1234567890\r\n");
    EXPECT_EQ(transact(head, "$RQ 0"), "@* 1.0000\r\n");
}

// The flash keeps each sensor's own: another sensor plugged in starts as delivered, and the first
// one brings back what was saved for it.
TEST_F(HeadFlashTest, EachSensorKeepsItsOwn) {
    auto simulator = start();
    SimulatedHead& head = simulator->head();
    transact(head, "$CQ 1 12345");
    transact(head, "$HC C");
    head.plugIn(sim::head::HeadProfile::pyroelectricPower());
    // The leading marker is cut off before comparing, here and below, so the test does not depend
    // on what it reports after a sensor change.
    EXPECT_EQ(transact(head, "$CQ 0").substr(1), "* 1.0000 1.0000 0 0.0000000000\r\n");
    head.plugIn(sim::head::HeadProfile::thermopile());
    // The saved 12345 is back as 1.2345, and the last number follows from it: 0.1234567890 /
    // 1.2345 = 0.1000054994.
    EXPECT_EQ(transact(head, "$CQ 0").substr(1), "* 1.2345 1.0250 0.5 0.1000054994\r\n");
}

// A sensor whose serial number holds a blank keeps what it saved across a restart of the program.
TEST_F(HeadFlashTest, ASerialNumberWithABlankKeepsItsGroups) {
    sim::head::HeadProfile sensor = sim::head::HeadProfile::thermopile();
    // The blank also separates the fields of a line in the flash text, so an owner written as it
    // stands would be split in the wrong place.
    sensor.serialNumber = "12 34";
    {
        HeadSimulator simulator(board, sensor, HeadTimings::immediate());
        EXPECT_EQ(transact(simulator.head(), "$CQ 1 12345").substr(1, 1), "*");
        EXPECT_EQ(transact(simulator.head(), "$HC C").substr(1, 1), "*");
    }
    HeadSimulator simulator(board, sensor, HeadTimings::immediate());
    EXPECT_EQ(transact(simulator.head(), "$CQ 0").substr(1),
              "* 1.2345 1.0250 0.5 0.1000054994\r\n");
}

// What the head keeps on the disk, a save of its settings or the version an upgrade brought, is
// written without the head's lock: while the disk holds it up, the head answers and streams.
TEST_F(HeadFlashTest, KeepingOnTheDiskHoldsUpNeitherTheStreamNorTheCommands) {
    // In each case watch puts a callback where the head reports something to keep, keep sets off
    // that report, and version is what the head must answer meanwhile.
    const struct {
        const char* kept;
        std::function<void(SimulatedHead&, std::function<void()>)> watch;
        std::function<void(SimulatedHead&)> keep;
        int version;
    } cases[] = {
        {"a settings save",
         [](SimulatedHead& head, std::function<void()> write) {
             head.onFlashChanged([write](const sim::head::HeadFlash&) { write(); });
         },
         [](SimulatedHead& head) { transact(head, "$HC S"); }, 123},
        {"an upgrade's version",
         [](SimulatedHead& head, std::function<void()> write) {
             head.onFirmwareVersionChanged([write](int) { write(); });
         },
         [](SimulatedHead& head) {
             head.setUpgradeVersion(124);
             upgrade(head);
         },
         124},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        auto simulator = start();
        SimulatedHead& head = simulator->head();
        std::mutex disk;
        // Held by the test from the start, so the callback blocks as a slow disk would.
        std::unique_lock held(disk);
        std::atomic<bool> writing{false};
        c.watch(head, [&] {
            // Set before the lock is tried, which tells the test that the head is inside its
            // callback.
            writing = true;
            std::lock_guard slow(disk);
        });
        std::thread keeper([&] { c.keep(head); });
        // The question must be put while the write is under way; asked earlier, it could be
        // answered before the callback begins and prove nothing.
        while (!writing)
            std::this_thread::yield();
        // Taken at once on a head that holds no lock while its file is on its way to the disk.
        auto answered = std::async(std::launch::async, [&] { return head.firmwareVersion(); });
        // The time limit turns a head that waits for the disk into a failed check, where a plain
        // get() would hang the test.
        const bool inTime = answered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // Released before the join, since the keeper thread cannot finish while the callback waits
        // for this lock.
        held.unlock();
        keeper.join();
        EXPECT_TRUE(inTime) << "the head waited for the disk";
        // With the disk free again, get() returns even when the answer came too late.
        EXPECT_EQ(answered.get(), c.version);
    }
}

// Saves from many threads at once: the file ends with what the last save stored, never with an
// older content that overtook it on the way to the disk.
TEST_F(HeadFlashTest, OfSavesThatComeTogetherTheLastStays) {
    auto simulator = start();
    SimulatedHead& head = simulator->head();
    std::vector<std::thread> savers;
    for (int n = 0; n < 8; ++n) {
        // n is captured by value because the loop changes it while the threads run; the head is
        // shared on purpose.
        savers.emplace_back([&head, n] {
            for (int i = 0; i < 40; ++i) {
                // The values 0, 1 and 2 are shifted by thread, so the contents being saved differ
                // and an older one left in the file would show.
                transact(head, "$WN " + std::to_string((n + i) % 3));
                transact(head, "$HC S");
            }
        });
    }
    for (std::thread& saver : savers)
        saver.join();
    const auto file = dir.path() / HeadSimulator::settingsFileName;
    // Read after the joins, when the last save has returned, and before the extra save can
    // overwrite it.
    const std::string kept = readFile(file);
    // Each thread ended with a save: one more stores what the last of them did.
    transact(head, "$HC S");
    // Each "$WN" was followed by a save in its own thread, so the head's present setting is also
    // the last one saved, and saving it again must leave the file unchanged.
    EXPECT_EQ(kept, readFile(file));
}

}  // namespace
