// The operator's hands in a running world: the words that unplug, plug and replug a port's
// device, and the named pipe a person or a test writes them to.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/DeviceBackend.h"
#include "sim/usb/ControlPipe.h"
#include "sim/usb/FinishedDevice.h"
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

TEST_F(WorldHands, WordsItCannotCarryOutAreRefusedWithTheReason) {
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"shake 1.1", "unknown word 'shake': unplug, plug or replug HUB.PORT"},
        {"replug", "replug takes one port, HUB.PORT"},
        {"replug 1.1 1.2", "replug takes one port, HUB.PORT"},
        {"unplug 1", "'1' names no port: HUB.PORT, as [port1.2] is 1.2"},
        {"unplug one.two", "'one.two' names no port: HUB.PORT, as [port1.2] is 1.2"},
        {"plug 1.3", "the world puts no device on port 1.3"},
        {"plug 7.1", "the world puts no device on port 7.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(m_control->apply(c.line), c.answer);
    }
    // Nothing moved.
    EXPECT_NE(m_world->modelAs<UpdaterModel>(1, 1), nullptr);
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
    std::ofstream(path) << " 2.1\n" << std::string(ControlPipe::maxLine + 1, 'x') << "\nlast\n";
    EXPECT_EQ(lines.await(4),
              (std::vector<std::string>{"replug 1.2", "unplug 2.1", "plug 2.1", "last"}));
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
