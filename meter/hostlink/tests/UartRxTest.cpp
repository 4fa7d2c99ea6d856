/*
 * Checks how host lines are cut out of a serial byte stream, first in the line buffer alone and
 * then through the receiver with its thread. The fixture opens the board's ports on a temporary
 * folder and COM2: on top of them; a test terminal writes to the "rs232" entry of that folder.
 * Finished lines are announced by the receiver's read handle and fetched with getLine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/HostPorts.h"
#include "meter/hostlink/UartLineBuffer.h"
#include "meter/hostlink/UartRx.h"
#include "platform/kernel/Kernel.h"
#include "testsupport/HostClient.h"
#include "testsupport/TempDir.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> linesOf(const std::string& bytes) {
    UartLineBuffer buffer;
    std::vector<std::string> lines;
    for (char byte : bytes) {
        if (auto line = buffer.add(byte)) lines.push_back(*line);
    }
    return lines;
}

TEST(UartLineBuffer, LinesRunFromDollarToCarriageReturn) {
    const std::string overlong = "$" + std::string(1099, 'x');
    // 1 + 1022 + 1 = 1024 bytes with the CR, the longest line accepted; the next one has 1025 and
    // is dropped.
    const std::string exactlyFull = "$" + std::string(1022, 'y') + "\r";
    const std::string oneTooLong = "$" + std::string(1023, 'y') + "\r";
    // A dollar inside an open line is plain data, but after a dropped line it opens a new one. The
    // case with a NUL gives its length, as the string would otherwise end at the NUL.
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"$VE\r\n", {"$VE\r"}},
        {"noise\n\r\x01$QT\r", {"$QT\r"}},
        {"$AD 1\r$VE\r", {"$AD 1\r", "$VE\r"}},
        {"$A$B\r", {"$A$B\r"}},
        {"$\r", {"$\r"}},
        {"\r\n\r\n", {}},
        {overlong + "$VE\r", {"$VE\r"}},
        // The CR must be among the first 1024 bytes.
        {exactlyFull, {exactlyFull}},
        {oneTooLong + "$VE\r", {"$VE\r"}},
        {std::string("$V\0E\r", 5), {std::string("$V\0E\r", 5)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesOf(c.bytes), c.lines) << c.bytes.substr(0, 20);
    }
}

class UartRxTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ports = board::HostPorts::open(dir.path(), {}, error);
        ASSERT_TRUE(ports) << error;
        port.reset(CreateFileW(L"COM2:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr));
        ASSERT_TRUE(port);
        COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD - 1, MAXDWORD, 1, 1};
        ASSERT_TRUE(SetCommTimeouts(port.get(), &timeouts));
    }
    // Waits up to 5 seconds for each signal, then drains all lines that are ready. The result can
    // thus be shorter than count after a timeout, or longer, and a surplus line fails the caller's
    // comparison.
    std::vector<std::string> take(UartRx& receiver, std::size_t count) {
        std::vector<std::string> lines;
        while (lines.size() < count &&
               WaitForSingleObject(receiver.readHandle(), 5000) == WAIT_OBJECT_0) {
            while (auto line = receiver.getLine()) lines.push_back(*line);
        }
        return lines;
    }

    // Members are destroyed in reverse order: the port handle closes before the ports, and those
    // before their folder goes.
    platform::kernel::DebugCapture debug;
    testsupport::TempDir dir;
    std::unique_ptr<board::HostPorts> ports;
    platform::UniqueHandle<> port;
};

TEST_F(UartRxTest, LinesFromATerminalArriveInOrder) {
    UartRx receiver(port.get());
    auto terminal = testsupport::HostClient::openTerminal(dir.path() / "rs232");
    ASSERT_TRUE(terminal);
    // The 1100 z bytes stand outside any line, so they must not cost the "$II" that follows them.
    ASSERT_TRUE(terminal->write("junk\n$VE\r\n$QT\r" + std::string(1100, 'z') + "$II\r"));
    EXPECT_EQ(take(receiver, 3), (std::vector<std::string>{"$VE\r", "$QT\r", "$II\r"}));
}

TEST_F(UartRxTest, WaitsQuietlyWithoutATerminalAndStopsWhileWaiting) {
    {
        UartRx receiver(port.get());
        EXPECT_EQ(WaitForSingleObject(receiver.readHandle(), 100), WAIT_TIMEOUT);
        // A terminal that comes and goes leaves no error behind.
        testsupport::HostClient::openTerminal(dir.path() / "rs232").reset();
        EXPECT_EQ(WaitForSingleObject(receiver.readHandle(), 100), WAIT_TIMEOUT);
    }
    // Checked after the receiver's destructor, so that messages from its shutdown count too.
    EXPECT_FALSE(debug.contains(L"(RS232) Failed"));
    EXPECT_TRUE(debug.contains(L"Thread 'UartRx'"));
}

TEST_F(UartRxTest, WithoutAPortNoThreadRunsAndNoLineComes) {
    UartRx receiver(nullptr);
    // A timeout, not WAIT_FAILED: the handle can be waited on even without a port.
    EXPECT_EQ(WaitForSingleObject(receiver.readHandle(), 20), WAIT_TIMEOUT);
    EXPECT_EQ(receiver.getLine(), nullptr);
    EXPECT_FALSE(debug.contains(L"Thread 'UartRx'"));
}

}  // namespace
