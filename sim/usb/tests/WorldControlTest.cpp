// The operator's hands in a running world: the words that unplug, plug and replug a port's
// device, and the named pipe a person or a test writes them to.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/DeviceGuids.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/UniqueHandle.h"
#include "sim/usb/ControlPipe.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/UsbWorld.h"
#include "sim/usb/WorldControl.h"
#include "testsupport/TempDir.h"

using namespace sim::usb;

namespace {

// A chip left in its updater on port 1.1, a finished product on 1.2, an empty port 1.3, and a
// chip in its ROM on 2.1 behind an external hub.
const wchar_t* const worldText =
    L"[hub1]\nports=3\n[hub2]\nports=2\nparent=1:3\n"
    L"[port1.1]\nmodel=updater\n[port1.2]\nmodel=finished\n[port2.1]\nmodel=rom-bulk\nchip=8\n";

class WorldHands : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto parsed = parseWorldFile(worldText, error);
        ASSERT_TRUE(parsed) << error;
        ASSERT_EQ(buildWorld(*m_world, *parsed), "");
        m_control.emplace(*m_world, *parsed);
    }

    std::shared_ptr<UsbWorld> m_world = std::make_shared<UsbWorld>(UsbTimings::bench());
    platform::desktop::DeviceBackendScope m_scope{m_world};
    std::optional<WorldControl> m_control;
};

TEST_F(WorldHands, AReplugBringsAChipLeftInItsUpdaterBackInItsRom) {
    ASSERT_NE(m_world->modelAs<UpdaterModel>(1, 1), nullptr);
    EXPECT_EQ(m_control->apply("replug 1.1"), "");
    EXPECT_NE(m_world->modelAs<RomBulkModel>(1, 1), nullptr);
    // A finished product comes back finished; a ROM behind the external hub as a ROM.
    EXPECT_EQ(m_control->apply("replug 1.2"), "");
    EXPECT_NE(m_world->modelAs<FinishedDevice>(1, 2), nullptr);
    RomBulkModel* before = m_world->modelAs<RomBulkModel>(2, 1);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(m_control->apply("  replug   2.1 \r"), "");
    EXPECT_NE(m_world->modelAs<RomBulkModel>(2, 1), nullptr);
}

TEST_F(WorldHands, UnplugAndPlugTakeTheDeviceAwayAndBringItBack) {
    EXPECT_EQ(m_control->apply("unplug 1.1"), "");
    EXPECT_EQ(m_world->model(1, 1), nullptr);
    EXPECT_EQ(m_control->apply("unplug 1.1"), "port 1.1 holds no device");
    EXPECT_EQ(m_control->apply("plug 1.1"), "");
    EXPECT_NE(m_world->modelAs<RomBulkModel>(1, 1), nullptr);
    EXPECT_EQ(m_control->apply("plug 1.1"), "port 1.1 holds a device: unplug it first");
    // A port emptied by the chip itself just gets its device back from a replug.
    m_world->unplug(1, 2);
    EXPECT_EQ(m_control->apply("replug 1.2"), "");
    EXPECT_NE(m_world->modelAs<FinishedDevice>(1, 2), nullptr);
}

// A request held by a port's fault goes on once the port is released; a release given before the
// hold strikes lets it through at once. Only a device's port is released.
TEST_F(WorldHands, ReleaseLetsTheRequestHeldOnThePortGoOn) {
    UsbFaults& faults = m_world->faults(2, 1);
    std::promise<void> ended;
    auto held = ended.get_future();
    faults.hold();
    std::thread request([&] {
        faults.awaitReleaseIfHeld();
        ended.set_value();
    });
    // Another port's release leaves this one held; a hub's port is no device's.
    EXPECT_EQ(m_control->apply("release 1.1"), "");
    EXPECT_EQ(m_control->apply("release 1.3"), "port 1.3 holds a hub: release takes a device's port");
    EXPECT_EQ(m_control->apply("release 2.1"), "");
    const bool goesOn = held.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!goesOn) faults.release();
    request.join();
    EXPECT_TRUE(goesOn) << "the held request did not go on after its port's release";
    // Given early, the release is kept for the next hold, once.
    EXPECT_EQ(m_control->apply("release 2.1"), "");
    faults.hold();
    faults.awaitReleaseIfHeld();
}

TEST_F(WorldHands, WordsItCannotCarryOutAreRefusedWithTheReason) {
    const struct {
        std::string line;
        std::string answer;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"shake 1.1", "'shake 1.1' is no word the pipe knows: unplug, plug or replug HUB.PORT"},
        {"replug", "replug takes one port, HUB.PORT"},
        {"replug 1.1 1.2", "replug takes one port, HUB.PORT"},
        // Garbage is said to be garbage, cut short, its control bytes escaped.
        {"unplug \x01\x02 zq", "'unplug \\x01\\x02 zq' is no word the pipe knows: unplug, plug or replug HUB.PORT"},
        {"x\x1b[2J" + std::string(100000, 'y'),
         "'x\\x1b[2J" + std::string(35, 'y') + "...' is no word the pipe knows: unplug, plug or replug HUB.PORT"},
        {"unplug 1", "'1' names no port: HUB.PORT, as [port1.2] is 1.2"},
        {"unplug one.two", "'one.two' names no port: HUB.PORT, as [port1.2] is 1.2"},
        {"plug 1.3", "port 1.3 holds its hub: unplug it first"},
        {"plug 2.2", "the world puts no device on port 2.2"},
        {"plug 7.1", "the world puts no device on port 7.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        EXPECT_EQ(m_control->apply(c.line), c.answer);
    }
    // Nothing moved.
    EXPECT_NE(m_world->modelAs<UpdaterModel>(1, 1), nullptr);
}

// The port an external hub is plugged into takes the same words: the hub goes with everything
// below it, and comes back as the same hub (its number and path) with its chips as they power up.
TEST_F(WorldHands, AHubPulledOutTakesItsChipsAlongAndBringsThemBackAsTheyPowerUp) {
    const std::wstring path = m_world->hubPath(2);
    ASSERT_FALSE(path.empty());
    ASSERT_NE(m_world->modelAs<RomBulkModel>(2, 1), nullptr);
    EXPECT_EQ(m_control->apply("unplug 1.3"), "");
    EXPECT_EQ(m_world->hubs(), std::vector<HubId>{1});
    EXPECT_TRUE(m_world->hubPath(2).empty());
    EXPECT_EQ(m_world->model(2, 1), nullptr);
    EXPECT_EQ(m_control->apply("unplug 1.3"), "port 1.3 holds no device");
    for (const char* word : {"plug", "replug", "release"})
        EXPECT_EQ(m_control->apply(std::string(word) + " 2.1"),
                  "port 2.1 is off the bus: plug the hub it is on first");
    // The chip on the root hub stays where it is.
    EXPECT_NE(m_world->modelAs<UpdaterModel>(1, 1), nullptr);

    EXPECT_EQ(m_control->apply("plug 1.3"), "");
    EXPECT_EQ(m_world->hubs(), (std::vector<HubId>{1, 2}));
    EXPECT_EQ(m_world->hubPath(2), path);
    EXPECT_NE(m_world->modelAs<RomBulkModel>(2, 1), nullptr);
    EXPECT_EQ(m_world->model(2, 2), nullptr);
    EXPECT_EQ(m_control->apply("replug 1.3"), "");
    EXPECT_NE(m_world->modelAs<RomBulkModel>(2, 1), nullptr);
    EXPECT_EQ(m_world->hubPath(2), path);
}

// "state" moves nothing and tells, port by port in the file's order, what the world holds there:
// the device's ids (or none), the transfers the port carried and what its chip was given.
TEST_F(WorldHands, StateTellsWhatEachPortHoldsAndMovesNothing) {
    EXPECT_EQ(m_control->apply("state"),
              "state 1.1 1234:0200 transfers=0; 1.2 1235:0001 transfers=0; 2.1 1234:0108 transfers=0");
    EXPECT_EQ(m_control->apply("unplug 1.2"), "");
    EXPECT_EQ(m_control->apply("  state \r"),
              "state 1.1 1234:0200 transfers=0; 1.2 none transfers=0; 2.1 1234:0108 transfers=0");
    EXPECT_EQ(m_control->apply("state 1.1"), "'state 1.1' is no word the pipe knows: unplug, plug or replug HUB.PORT");
    EXPECT_NE(m_world->modelAs<UpdaterModel>(1, 1), nullptr);
}

// What a chip was given stays with its port while the chip restarts, and leaves with the chip an
// operator unplugs: the next one plugged has been given nothing.
TEST_F(WorldHands, WhatAChipWasGivenLeavesWithTheChipUnplugged) {
    ASSERT_NE(m_world->modelAs<UpdaterModel>(1, 1), nullptr);
    const std::vector<std::uint8_t> firmware{1, 2, 3};
    const ChipImage image = chipImageOf(firmware);
    EXPECT_EQ(image.text(), "3:55bc801d");
    {
        // As the chip's model keeps it while it works.
        struct Keeper : UsbDeviceModel {
            UsbIdentity identity() const override { return {}; }
            void keep(const ChipImage& given) { host()->keepImage(ChipImages::Kind::firmware, given); }
        };
        auto keeper = std::make_unique<Keeper>();
        Keeper* raw = keeper.get();
        EXPECT_EQ(m_control->apply("unplug 1.2"), "");
        m_world->plug(1, 2, std::move(keeper));
        raw->keep(image);
    }
    const std::string answer = m_control->apply("state");
    EXPECT_NE(answer.find("; 1.2 0000:0000 transfers=0 firmware=3:55bc801d;"), std::string::npos) << answer;
    EXPECT_EQ(m_control->apply("replug 1.2"), "");
    EXPECT_NE(m_control->apply("state").find("; 1.2 1235:0001 transfers=0;"), std::string::npos);
}

// A chip in recovery mode that restarts once an image reaches it, as a chip that records what it
// is sent. Its write may be held, so that the chip has asked to restart while its last request
// still runs.
class RestartingChip final : public UsbDeviceModel {
public:
    class Gate {
    public:
        void close() { set(false); }
        void open() { set(true); }
        // Blocks until a write waits at the closed gate.
        void awaitWriter() {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_waiting; });
        }
        void pass() {
            std::unique_lock lock(m_mutex);
            m_waiting = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        }

    private:
        void set(bool open) {
            std::lock_guard lock(m_mutex);
            m_open = open;
            m_changed.notify_all();
        }
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_open = true;
        bool m_waiting = false;
    };

    explicit RestartingChip(Gate& gate) : m_gate(gate) {}
    UsbIdentity identity() const override {
        UsbIdentity id;
        id.vendorId = 0x066F;
        id.productId = 0x3700;
        id.description = L"Restarting Chip";
        return id;
    }
    UsbFunctions functions() const override {
        UsbFunctions functions;
        functions.recovery = true;
        return functions;
    }
    DWORD recoveryWrite(std::span<const std::uint8_t>) override {
        host()->reEnumerate(std::make_unique<RecoverySink>());
        m_gate.pass();
        return 0;
    }

private:
    Gate& m_gate;
};

// An operator pulls the cable of a chip that is restarting: however far the restart has gone,
// the port stays empty and the chip does not come back. The world keeps real delays on a clock
// that moves only when the test says.
class PulledCable : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto parsed = parseWorldFile(L"[hub1]\nports=1\n[port1.1]\nmodel=recovery\n", error);
        ASSERT_TRUE(parsed) << error;
        ASSERT_EQ(buildWorld(*m_world, *parsed), "");
        m_control.emplace(*m_world, *parsed);
    }

    // A fresh restarting chip on port 1.1, its driver loading.
    void PlugChip() {
        m_world->unplug(1, 1);
        m_world->plug(1, 1, std::make_unique<RestartingChip>(m_gate));
    }
    // Moves the clock and lets the world do what became due. The world's thread reads the clock
    // before it sleeps, so the clock moves only once it sleeps (when it waits for anything).
    void PassTime(std::uint64_t ms) {
        ASSERT_TRUE(m_world->settleWithin(std::chrono::milliseconds(0), std::chrono::seconds(10)));
        if (!m_world->settle(std::chrono::milliseconds(0))) m_clock.awaitSleepers(1);
        m_clock.advance(ms);
        ASSERT_TRUE(m_world->settleWithin(std::chrono::milliseconds(0), std::chrono::seconds(10)));
    }
    // The recovery driver shows the chip's path once it has loaded.
    bool DriverLoaded() const {
        const auto nodes = m_world->deviceNodesOf(GUID_DEVCLASS_RECOVERY);
        return nodes.size() == 1 && !nodes[0].symbolicName.empty();
    }
    // Sends the chip an image; the write may wait at the gate.
    void SendImage() {
        const auto nodes = m_world->deviceNodesOf(GUID_DEVCLASS_RECOVERY);
        ASSERT_EQ(nodes.size(), 1u);
        platform::UniqueHandle<> file(CreateFileW(nodes[0].symbolicName.c_str(), GENERIC_WRITE, 0, nullptr,
                                                  OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        const BYTE image[4] = {1, 2, 3, 4};
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file.get(), image, sizeof image, &written, nullptr));
    }
    // The port stays empty however long one waits.
    void ExpectStaysAway() {
        PassTime(m_timings.reEnumerationMs);
        PassTime(m_timings.driverLoadMs);
        EXPECT_EQ(m_world->model(1, 1), nullptr);
        EXPECT_EQ(m_world->usbDevicePath(1, 1), L"");
        EXPECT_TRUE(m_world->settle(std::chrono::seconds(10)));
    }

    platform::kernel::ManualClockScope m_clock;
    const UsbTimings m_timings = UsbTimings::real();
    std::shared_ptr<UsbWorld> m_world = std::make_shared<UsbWorld>(m_timings);
    platform::desktop::DeviceBackendScope m_scope{m_world};
    std::optional<WorldControl> m_control;
    RestartingChip::Gate m_gate;
};

TEST_F(PulledCable, APulledChipStaysAwayWhereverItsRestartHadGot) {
    const struct {
        const char* moment;
        std::function<void()> reach;
    } cases[] = {
        {"off the bus, on its way back",
         [&] {
             PassTime(m_timings.driverLoadMs);
             SendImage();
             PassTime(0);
             ASSERT_EQ(m_world->model(1, 1), nullptr);
         }},
        {"back, its driver still loading",
         [&] {
             PassTime(m_timings.driverLoadMs);
             SendImage();
             PassTime(0);
             PassTime(m_timings.reEnumerationMs);
             ASSERT_NE(m_world->modelAs<RecoverySink>(1, 1), nullptr);
             ASSERT_FALSE(DriverLoaded());
         }},
        {"in its driver's first load", [&] { ASSERT_FALSE(DriverLoaded()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        PlugChip();
        c.reach();
        EXPECT_EQ(m_control->apply("unplug 1.1"), "");
        ExpectStaysAway();
        EXPECT_EQ(m_control->apply("unplug 1.1"), "port 1.1 holds no device");
    }
}

// The chip has asked to restart while its last request still runs when the cable goes.
TEST_F(PulledCable, AChipPulledDuringItsLastRequestStaysAway) {
    PlugChip();
    PassTime(m_timings.driverLoadMs);
    m_gate.close();
    std::thread writer([this] { SendImage(); });
    m_gate.awaitWriter();
    std::string answer = "not given";
    std::thread hand([&] { answer = m_control->apply("unplug 1.1"); });
    m_gate.open();
    writer.join();
    hand.join();
    EXPECT_EQ(answer, "");
    ExpectStaysAway();
}

// The lines a pipe handed over, for a test to wait on.
class Lines {
public:
    void add(const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
        m_changed.notify_all();
    }
    std::vector<std::string> await(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_lines.size() >= count; });
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

TEST(ControlPipe, HandsOverEachLineWrittenToIt) {
    testsupport::TempDir dir;
    const auto path = dir.path() / "usb-world";
    Lines lines;
    std::string error;
    auto pipe = ControlPipe::open(
        path, [&](const std::string& line) { lines.add(line); }, error);
    ASSERT_NE(pipe, nullptr) << error;
    // Writers come and go, as `echo ... > pipe` does; a line may end in CR LF.
    std::ofstream(path) << "replug 1.2\n";
    std::ofstream(path) << "unplug 2.1\r\nplug";
    // A line too long for any word comes cut, one byte past the longest line, so it is refused
    // whole.
    std::ofstream(path) << " 2.1\n" << std::string(ControlPipe::maxLine + 100, 'x') << "\nlast\n";
    EXPECT_EQ(lines.await(5), (std::vector<std::string>{"replug 1.2", "unplug 2.1", "plug 2.1",
                                                        std::string(ControlPipe::maxLine + 1, 'x'), "last"}));
    pipe.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ControlPipe, TakesOverALeftPipeAndLeavesAnythingElseAlone) {
    testsupport::TempDir dir;
    const auto path = dir.path() / "usb-world";
    std::string error;
    {
        auto first = ControlPipe::open(
            path, [](const std::string&) {}, error);
        ASSERT_NE(first, nullptr) << error;
        auto second = ControlPipe::open(
            path, [](const std::string&) {}, error);
        EXPECT_NE(second, nullptr) << error;
    }
    std::ofstream(path) << "a file of the user's";
    EXPECT_EQ(ControlPipe::open(
                  path, [](const std::string&) {}, error),
              nullptr);
    EXPECT_EQ(error, path.string() + " is there and is not a named pipe: it is left alone");
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a file of the user's");
}

}  // namespace
