/*
 * Runs a real PcCommsModule over ports opened in a temporary directory, with the test playing both
 * neighbours: the host, through HostClient, and the main thread, through the module's queues.
 * Bytes the host writes come out as typed messages, and replies or stream lines sent to the module
 * come back to the host as bytes. The module works on threads of its own, so many tests send a
 * plain reply last and read it at the host: messages are handled in order, and its arrival means
 * that those before it have been dealt with. What the host cannot see is checked in the captured
 * debug output.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/HostPorts.h"
#include "meter/core/FatalPolicy.h"
#include "meter/hostlink/PcCommsModule.h"
#include "platform/kernel/Kernel.h"
#include "testsupport/HostClient.h"
#include "testsupport/TempDir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::HostClient;
namespace from = FromPcCommsModule;
namespace to = ToPcCommsModule;

constexpr std::uint32_t usb = 1;
constexpr std::uint32_t rs232 = 2;
// Stream messages are sent under this number, but it does not decide where they end up: the module
// passes them to the port of the last CS reply.
constexpr std::uint32_t streamPort = 3;

// The test is the main thread: it sends replies and takes what the module posts.
class PcCommsModuleTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The ports have to be there before a module starts and looks for them, which is why start
        // is a separate step that each test calls itself.
        ports = board::HostPorts::open(dir.path(), {}, error);
        ASSERT_TRUE(ports) << error;
    }
    // The debugger setting is global to the process and would otherwise carry over into the next
    // test, even when this one failed halfway.
    void TearDown() override { platform::kernel::forceRemoteDebugger(std::nullopt); }

    void start() { module = std::make_unique<PcCommsModule>(); }

    // The next posted message within a few seconds, or null.
    std::unique_ptr<from::Message> next(std::chrono::milliseconds timeout = 5s) {
        if (WaitForSingleObject(module->fromModuleQueueHandle(),
                                static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
            return nullptr;
        }
        return module->getMessage();
    }
    template <class T>
    std::unique_ptr<T> expect(std::uint32_t source) {
        std::unique_ptr<from::Message> message = next();
        EXPECT_TRUE(message) << "nothing posted";
        if (!message) return nullptr;
        EXPECT_EQ(message->source, source);
        T* typed = dynamic_cast<T*>(message.get());
        const auto& received = *message;
        EXPECT_TRUE(typed) << "another class: " << typeid(received).name();
        if (!typed) return nullptr;
        // Ownership moves only once the cast has succeeded. Until then the base pointer holds the
        // message and frees it on the early returns.
        message.release();
        return std::unique_ptr<T>(typed);
    }
    std::unique_ptr<HostClient> attachUsb() {
        auto host = HostClient::connectSocket(dir.path() / "usb");
        EXPECT_TRUE(host);
        // Taking the attach message here keeps it out of the way of later expect calls, and makes
        // sure that the module knows of the host before a reply is sent to it. Port events carry
        // source 0, not a port number.
        expect<from::UsbAttach>(0);
        return host;
    }
    std::unique_ptr<HostClient> openTerminal() {
        auto terminal = HostClient::openTerminal(dir.path() / "rs232");
        EXPECT_TRUE(terminal);
        return terminal;
    }
    void reply(const std::string& text, std::uint32_t port) {
        module->send(std::make_unique<to::Response>(text), port);
    }
    void stream(const std::string& text) {
        module->send(std::make_unique<to::Stream>(text), streamPort);
    }

    // Members are destroyed in reverse order: the module first, while its ports still exist, then
    // the ports, the directory they live in, and last the debug capture, which so also sees the
    // shutdown.
    platform::kernel::DebugCapture debug;
    testsupport::TempDir dir;
    std::unique_ptr<board::HostPorts> ports;
    std::unique_ptr<PcCommsModule> module;
};

TEST_F(PcCommsModuleTest, FramesFromBothPortsBecomeCommandsStampedWithPortAndSession) {
    start();
    auto host = attachUsb();
    auto terminal = openTerminal();
    // The session of the last message handled goes on every command after it.
    auto marker = std::make_unique<to::Response>(std::string("*"));
    marker->sessionId = 0;
    module->send(std::move(marker), rs232);
    EXPECT_EQ(terminal->readLine(), "*\r\n");

    ASSERT_TRUE(host->write("$VE\r\n"));
    auto ve = expect<from::VeCommand>(usb);
    ASSERT_TRUE(ve);
    EXPECT_EQ(ve->sessionId, 0u);
    // Noise before "$", the LF after CR, two lines in one go, "$" inside a line.
    ASSERT_TRUE(terminal->write("noise\n$QT\r\n$II\r$" + std::string(1100, 'z') + "$DE\r"));
    expect<from::QtCommand>(rs232);
    expect<from::IiCommand>(rs232);
    expect<from::DeCommand>(rs232);
    ASSERT_TRUE(terminal->write("$HELLO$X\r"));
    auto unknown = expect<from::UnknownCommand>(rs232);
    // The line held two "$" but yields a single command.
    EXPECT_EQ(next(50ms), nullptr);
}

TEST_F(PcCommsModuleTest, FrameErrorsAreAnsweredOnTheirPortWithItsLineEnd) {
    start();
    auto host = attachUsb();
    auto terminal = openTerminal();
    ASSERT_TRUE(host->write("VE\r\n"));
    EXPECT_EQ(host->readPacket(), "?NO DOLLAR\n");
    // Longer than one transfer: two frames, neither complete.
    ASSERT_TRUE(host->write("$VE " + std::string(1100, ' ') + "\r\n"));
    // The line is 1106 bytes long. Its first part has the "$" but no line end, the second has the
    // line end but no "$", hence two different errors for one write.
    EXPECT_EQ(host->readPacket(), "?NO TERMINATOR\n");
    EXPECT_EQ(host->readPacket(), "?NO DOLLAR\n");
    // An empty packet is no frame.
    ASSERT_TRUE(host->write(""));
    ASSERT_TRUE(host->write("$VE\r\n"));
    // This is the first message since the attach, so none of the bad frames above was posted as a
    // command; the module answered them itself.
    expect<from::VeCommand>(usb);
    ASSERT_TRUE(terminal->write("$1\r"));
    // RS232 answers end in CR LF, while those on USB end in LF alone.
    EXPECT_EQ(terminal->readLine(), "?UC '1'\r\n");
}

TEST_F(PcCommsModuleTest, RepliesReachUsbOnlyWhileAttachedAndAttachmentsAlternate) {
    start();
    auto terminal = openTerminal();
    reply("*", usb);
    reply("*1", rs232);
    EXPECT_EQ(terminal->readBytes(4), "*1\r\n");
    // Size 2 is "*" and its LF. The reply for RS232 was queued second, so once it has been read
    // the failed USB one is already in the log.
    EXPECT_TRUE(debug.contains(L"Sending to pc FAILED size 2 sent 0\r\n"));

    auto host = attachUsb();
    reply("*", usb);
    EXPECT_EQ(host->readPacket(), "*\n");
    host.reset();
    // The detach has to be seen before the next reply is sent, or that reply could still belong to
    // the old connection.
    expect<from::UsbDetach>(0);
    reply("*lost", usb);
    host = attachUsb();
    reply("*again", usb);
    // The new host's first packet is "*again", so a reply sent while no host was attached is
    // dropped and not kept for the next one.
    EXPECT_EQ(host->readPacket(), "*again\n");
    EXPECT_EQ(next(50ms), nullptr);
}

TEST_F(PcCommsModuleTest, StreamLinesFollowTheLastCsReplyAndOnlyWhileEnabled) {
    start();
    auto host = attachUsb();
    auto streamHost = HostClient::connectSocket(dir.path() / "usb-stream");
    auto terminal = openTerminal();
    // Before any CS reply stream lines have no port; while disabled they go nowhere.
    module->send(std::make_unique<to::CsModeChanged>(true), 0);
    stream("1.0\n");
    module->send(std::make_unique<to::CsResponse>(std::string(" STARTED")), rs232);
    // This being the first line at the terminal shows that "1.0" was not held back until a port
    // was known.
    EXPECT_EQ(terminal->readLine(), "* STARTED\r\n");
    stream("A\nB\n");
    stream("C");
    // Each LF becomes CR LF on RS232, and "C", sent without a line end, is given one: three lines
    // of 3 bytes.
    EXPECT_EQ(terminal->readBytes(9), "A\r\nB\r\nC\r\n");
    module->send(std::make_unique<to::CsModeChanged>(false), 0);
    stream("off\n");
    module->send(std::make_unique<to::CsResponse>(std::string(" STARTED")), usb);
    EXPECT_EQ(host->readPacket(), "* STARTED\n");
    module->send(std::make_unique<to::CsModeChanged>(true), 0);
    stream("2.0\n");
    // The CS reply on USB moved the stream to USB, where it uses a connection separate from the
    // one for replies. Getting exactly "2.0" also shows that "off" was not saved up while
    // streaming was disabled.
    EXPECT_EQ(streamHost->readUntil("2.0\n"), "2.0\n");
    reply("*end", rs232);
    // "*end" is the terminal's next line, so neither "off" nor "2.0" went to the port used before.
    EXPECT_EQ(terminal->readLine(), "*end\r\n");
    EXPECT_EQ(host->readAvailable(20ms), "");
}

TEST_F(PcCommsModuleTest, ASaturatedQueueShedsStreamLinesButNotReplies) {
    start();
    auto host = attachUsb();
    auto terminal = openTerminal();
    module->send(std::make_unique<to::CsModeChanged>(true), 0);
    module->send(std::make_unique<to::CsResponse>(std::string(" STARTED")), rs232);
    EXPECT_EQ(terminal->readLine(), "* STARTED\r\n");
    // A USB host that reads nothing: once its queue is full every reply to it holds "PC" up for
    // a while, long enough for the 25 messages behind it to be queued at once.
    const std::string big(50000, 'b');
    for (int i = 0; i < 6; ++i) reply(big, usb);
    reply("*mark", rs232);
    EXPECT_EQ(terminal->readLine(10s), "*mark\r\n");
    reply(big, usb);
    // Give "PC" time to take it and start waiting for the host.
    std::this_thread::sleep_for(30ms);
    std::string expected;
    for (int i = 0; i < 25; ++i) {
        // Odd numbers are stream lines and even ones replies: 12 lines that may be shed among 13
        // replies that may not. Mixing them shows that shedding picks by kind, not by position,
        // and leaves the replies in order.
        if (i % 2) {
            stream("shed\n");
        } else {
            reply("*" + std::to_string(i), rs232);
            expected += "*" + std::to_string(i) + "\r\n";
        }
    }
    EXPECT_EQ(terminal->readBytes(expected.size(), 10s), expected);
    stream("kept\n");
    // Shedding ends with the backlog: once the replies are through, a new stream line is delivered
    // again.
    EXPECT_EQ(terminal->readLine(), "kept\r\n");
    // Once per episode, with the number still waiting: 24 behind the first of the 25 (25 when
    // "PC" was slower to take the stalling reply than the test was to queue them).
    EXPECT_EQ(debug.count(L"Queue Saturated = "), 1u);
    EXPECT_TRUE(debug.contains(L"Queue Saturated = 24'\r\n") ||
                debug.contains(L"Queue Saturated = 25'\r\n"));
}

TEST_F(PcCommsModuleTest, TheUsbFunctionIsSwitchedToTheMeterUnlessADebuggerIsAttached) {
    start();
    auto terminal = openTerminal();
    reply("*", rs232);
    // The reply shows that the module has finished starting, so the switch count can be read. The
    // same exchange follows each ReconnectUSB below.
    EXPECT_EQ(terminal->readLine(), "*\r\n");
    EXPECT_EQ(ports->usb().deviceModeCount(), 1u);
    EXPECT_EQ(ports->usb().lastDeviceMode(), 1u);
    module->send(std::make_unique<to::ReconnectUSB>(), 0);
    reply("*", rs232);
    EXPECT_EQ(terminal->readLine(), "*\r\n");
    EXPECT_EQ(ports->usb().deviceModeCount(), 2u);
    EXPECT_TRUE(debug.contains(L"Setting USB to Veltrix\r\n"));
    EXPECT_TRUE(debug.contains(L"Rconnect USB to Corvane\r\n"));

    // The old module is dropped first, since start would otherwise build the new one while the old
    // still ran. The debugger setting is in place before the new one starts, because the start
    // itself switches USB.
    module.reset();
    platform::kernel::forceRemoteDebugger(true);
    start();
    module->send(std::make_unique<to::ReconnectUSB>(), 0);
    reply("*", rs232);
    EXPECT_EQ(terminal->readLine(), "*\r\n");
    // The ports outlive both modules, so their count carries on: still 2 means that neither the
    // start nor the reconnect under a debugger switched anything.
    EXPECT_EQ(ports->usb().deviceModeCount(), 2u);
    EXPECT_TRUE(debug.contains(L"Running under debugger - not setting USB to Corvane\r\n"));
    EXPECT_TRUE(debug.contains(L"Running under debugger under ACTIVESYNC\r\n"));
}

TEST_F(PcCommsModuleTest, BaudRatesOutsideTheFiveAllowedGive115200) {
    start();
    auto terminal = openTerminal();
    // The last three fall back to 115200: an odd rate, zero, and a standard rate above the highest
    // allowed.
    const std::pair<std::uint32_t, DWORD> cases[] = {
        {4800, 4800}, {9600, 9600}, {19200, 19200}, {38400, 38400}, {57600, 57600},
        {115200, 115200}, {12345, 115200}, {0, 115200}, {230400, 115200}};
    for (const auto& [asked, applied] : cases) {
        module->send(std::make_unique<to::SetBaudRate>(asked), 0);
        // The rate is changed on the module's thread; reading this reply makes sure that it has
        // been applied before it is compared.
        reply("*", rs232);
        EXPECT_EQ(terminal->readLine(), "*\r\n");
        EXPECT_EQ(ports->serial().baudRate(), applied) << asked;
    }
}

TEST_F(PcCommsModuleTest, StoppingWritesTheRepliesStillQueuedAndLeavesNothingRunning) {
    start();
    auto host = attachUsb();
    auto terminal = openTerminal();
    module->send(std::make_unique<to::CsModeChanged>(true), 0);
    module->send(std::make_unique<to::CsResponse>(std::string(" STARTED")), rs232);
    EXPECT_EQ(terminal->readLine(), "* STARTED\r\n");
    // A USB host that reads nothing holds "PC" up, so that what follows is still queued when
    // the module goes ("UartRx" waits in a read and a host is attached meanwhile).
    const std::string big(50000, 'b');
    for (int i = 0; i < 6; ++i) reply(big, usb);
    reply("*mark", rs232);
    EXPECT_EQ(terminal->readLine(10s), "*mark\r\n");
    reply(big, usb);
    reply("*last", rs232);
    stream("dropped\n");
    reply("*bye", rs232);
    module.reset();
    // Read only after the module is gone: both queued replies were written on the way out, in
    // order, and the stream line between them was left out.
    EXPECT_EQ(terminal->readAvailable(100ms), "*last\r\n*bye\r\n");
    // A read was pending on RS232 when the module stopped. Ending it is part of a normal stop and
    // must not be logged as a failure.
    EXPECT_FALSE(debug.contains(L"(RS232) Failed"));
}

TEST_F(PcCommsModuleTest, ATerminalThatComesAndGoesCausesNoErrorsAndGetsNoOldOutput) {
    start();
    {
        auto terminal = openTerminal();
        ASSERT_TRUE(terminal->write("$VE\r"));
        expect<from::VeCommand>(rs232);
    }
    reply("*old", rs232);
    auto host = attachUsb();
    reply("*", usb);
    // "*" on USB was queued after "*old", so at this point "*old" has been handled with no
    // terminal open. Opening one earlier could let it receive the old text.
    EXPECT_EQ(host->readPacket(), "*\n");
    auto terminal = openTerminal();
    ASSERT_TRUE(terminal->write("$QT\r"));
    expect<from::QtCommand>(rs232);
    reply("*new", rs232);
    EXPECT_EQ(terminal->readLine(), "*new\r\n");
    EXPECT_FALSE(debug.contains(L"(RS232) Failed"));
}

TEST(PcCommsModuleWithoutRs232, RunsOnUsbAloneAndSaysSo) {
    platform::kernel::DebugCapture debug;
    testsupport::TempDir dir;
    std::string error;
    auto usbDriver = board::UsbFunctionDriver::create(dir.path(), error);
    ASSERT_TRUE(usbDriver) << error;
    // Only the USB driver is registered, so the module finds no RS232 port. The registration is
    // declared before the module and so outlasts it.
    platform::kernel::StreamDriverRegistration registration(L"PCU0:", usbDriver);
    PcCommsModule module;
    auto host = HostClient::connectSocket(dir.path() / "usb");
    ASSERT_EQ(WaitForSingleObject(module.fromModuleQueueHandle(), 5000), WAIT_OBJECT_0);
    // The attach message is waited for and thrown away; what matters is that the host is known
    // before a reply is sent to USB.
    module.getMessage();
    // The reply that must fail goes first, so its log entry exists once the host has the second.
    // Size 3 is "*1" and a one-character line end.
    module.send(std::make_unique<to::Response>(std::string("*1")), rs232);
    module.send(std::make_unique<to::Response>(std::string("*")), usb);
    EXPECT_EQ(host->readPacket(), "*\n");
    EXPECT_TRUE(debug.contains(L"\r\nCOM PORT - RS232 is not Established. GetLastError() == "));
    EXPECT_TRUE(debug.contains(L"Sending to pc FAILED size 3 sent 0\r\n"));
}

}  // namespace
