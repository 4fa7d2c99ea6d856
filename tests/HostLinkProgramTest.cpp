// The meter's host ports as a host program meets them.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/gdi/PngFile.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/HostClient.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::HostClient;

// A headless meter whose ports are up.
class MeterWithPorts {
public:
    explicit MeterWithPorts(const fs::path& runDir, std::vector<std::string> extra = {})
        : m_runDir(runDir), m_process(VELTRIX_BINARY, arguments(runDir, std::move(extra))) {}

    bool started() {
        return m_process.waitForOutput("veltrix: USB port " + (m_runDir / "usb").string() +
                                       " (stream " + (m_runDir / "usb-stream").string() + ")") &&
               m_process.waitForOutput("Thread 'PC' (0x");
    }
    ChildProcess& process() { return m_process; }
    fs::path png() const { return m_runDir.parent_path() / "screen.png"; }

private:
    std::vector<std::string> arguments(const fs::path& runDir, std::vector<std::string> extra) {
        std::vector<std::string> all = {"--display", "headless", "--run-dir", runDir.string(),
                                        "--screen-png", png().string()};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    fs::path m_runDir;
    ChildProcess m_process;
};

// The run folder inside a temporary folder, so that the screen file sits beside it.
struct Folders {
    testsupport::TempDir temp;
    fs::path run = temp.path() / "run";
};

TEST(HostLinkProgram, PrintsItsPortsAndAnswersOnBothAndRemovesThemAtCtrlC) {
    Folders dirs;
    MeterWithPorts meter(dirs.run);
    ASSERT_TRUE(meter.started()) << meter.process().output();
    EXPECT_TRUE(meter.process().waitForOutput("veltrix: RS232 port " + (dirs.run / "rs232").string()));

    auto usb = HostClient::connectSocket(dirs.run / "usb");
    ASSERT_TRUE(usb);
    ASSERT_TRUE(usb->write("$VE\r\n"));
    auto reply = usb->readPacket(10s);
    ASSERT_TRUE(reply) << meter.process().output();
    EXPECT_EQ(reply->substr(0, 1), "*");
    EXPECT_EQ(reply->back(), '\n');

    auto terminal = HostClient::openTerminal(dirs.run / "rs232");
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(terminal->write("$VE\r"));
    auto line = terminal->readLine(10s);
    ASSERT_TRUE(line) << meter.process().output();
    EXPECT_EQ(line->substr(0, 1), "*");
    ASSERT_TRUE(terminal->write("$HELLO\r"));
    EXPECT_EQ(terminal->readLine(10s), "?NOT RECOGNIZED\r\n");

    meter.process().signal(SIGINT);
    EXPECT_EQ(meter.process().wait(), 0) << meter.process().output();
    for (const char* name : {"usb", "usb-stream", "rs232"}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(dirs.run / name))) << name;
    }
}

TEST(HostLinkProgram, ShutDownAndResetEndTheProgramAfterTheHostHasItsReply) {
    const struct {
        const char* command;
        int status;
    } cases[] = {{"$SD 0\r\n", 3}, {"$RE 2\r\n", 4}};
    for (const auto& c : cases) {
        Folders dirs;
        MeterWithPorts meter(dirs.run);
        ASSERT_TRUE(meter.started()) << meter.process().output();
        auto usb = HostClient::connectSocket(dirs.run / "usb");
        ASSERT_TRUE(usb->write(c.command));
        EXPECT_EQ(usb->readPacket(10s), "*\n") << c.command;
        EXPECT_EQ(meter.process().wait(), c.status) << meter.process().output();
    }
}

TEST(HostLinkProgram, ASecondMeterOrAForeignFileKeepsTheProgramFromStarting) {
    Folders dirs;
    {
        MeterWithPorts first(dirs.run);
        ASSERT_TRUE(first.started()) << first.process().output();
        ChildProcess second(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dirs.run.string()});
        EXPECT_NE(second.wait(), 0);
        EXPECT_NE(second.output().find("in use"), std::string::npos) << second.output();
        // The first one still answers.
        auto usb = HostClient::connectSocket(dirs.run / "usb");
        ASSERT_TRUE(usb->write("$VE\r\n"));
        EXPECT_TRUE(usb->readPacket(10s));
        first.process().signal(SIGTERM);
        EXPECT_EQ(first.process().wait(), 0);
    }
    std::ofstream(dirs.run / "usb") << "notes";
    ChildProcess third(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dirs.run.string()});
    EXPECT_EQ(third.wait(), 2) << third.output();
    EXPECT_NE(third.output().find("is not a socket; it is left alone"), std::string::npos)
        << third.output();
    std::ifstream kept(dirs.run / "usb");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "notes");
}

// The script under ctest: a command on each port, and a screenshot equal to the screen.
TEST(HostLinkProgram, TheHostScriptTalksOnBothPortsAndSavesTheScreen) {
    Folders dirs;
    MeterWithPorts meter(dirs.run);
    ASSERT_TRUE(meter.started()) << meter.process().output();
    for (const char* port : {"usb", "rs232"}) {
        ChildProcess script(VELTRIX_HOST_SCRIPT, {(dirs.run / port).string(), "$VE", "$HELLO"});
        EXPECT_EQ(script.wait(), 0) << script.output();
        EXPECT_EQ(script.output().substr(0, 1), "*") << script.output();
        EXPECT_NE(script.output().find("\n?NOT RECOGNIZED\n"), std::string::npos) << script.output();
    }
    const fs::path bmp = dirs.temp.path() / "screen.bmp";
    // The screen can change between the two pictures (a clock); a few tries find a quiet moment.
    bool same = false;
    for (int attempt = 0; attempt < 5 && !same; ++attempt) {
        ChildProcess script(VELTRIX_HOST_SCRIPT, {(dirs.run / "usb").string(), "--screenshot", bmp.string()});
        ASSERT_EQ(script.wait(), 0) << script.output();
        fs::remove(meter.png());
        meter.process().signal(SIGUSR2);
        std::optional<platform::gdi::PngImage> screen;
        for (int i = 0; i < 500 && !screen; ++i) {
            screen = platform::gdi::loadPng(meter.png().string());
            if (!screen) std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(screen);
        std::ifstream in(bmp, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(file.size(), 230454u);
        ASSERT_EQ(file.substr(0, 2), "BM");
        same = true;
        for (int y = 0; y < 240 && same; ++y) {
            for (int x = 0; x < 320 && same; ++x) {
                // Bottom-up rows of blue, green, red; COLORREF is 0x00BBGGRR.
                const std::size_t at = 54 + static_cast<std::size_t>((239 - y) * 960 + x * 3);
                const std::uint32_t colour = static_cast<std::uint8_t>(file[at + 2]) |
                                             static_cast<std::uint8_t>(file[at + 1]) << 8 |
                                             static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[at])) << 16;
                same = colour == screen->pixels[static_cast<std::size_t>(y * 320 + x)];
            }
        }
    }
    EXPECT_TRUE(same) << "the screenshot never matched the screen";
    meter.process().signal(SIGINT);
    EXPECT_EQ(meter.process().wait(), 0);
}

}  // namespace
