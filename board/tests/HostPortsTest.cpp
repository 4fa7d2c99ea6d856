/*
 * Drives the meter's host-side ports from both ends inside one process: as the firmware, through
 * Win32 calls on the devices PCU0: and COM2:, and as the host computer, through the sockets and
 * the terminal link that the open ports put into a temporary folder. The fixture opens the ports
 * before the test body runs, and a test then opens a device handle and connects a host. On the USB
 * side three events carry the conversation: the attach event has to be taken before packets show
 * on the data event, and a hang-up arrives as an empty read followed by the detach event. The
 * serial side has no such events, so its blocking reads run on a thread of their own and the test
 * watches a future.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <string>

#include "board/HostPorts.h"
#include "platform/kernel/Kernel.h"
#include "testsupport/HostClient.h"
#include "testsupport/TempDir.h"

namespace {

using namespace std::chrono_literals;
using platform::UniqueHandle;
using testsupport::HostClient;

// Spelled out here with device type and function number, so the tests pin the numeric codes: a
// driver that answered to other numbers would fail the requests below.
constexpr DWORD deviceModeCode = CTL_CODE(40000, 3000, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD dataEventCode = CTL_CODE(40000, 3001, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD streamPipeCode = CTL_CODE(40000, 3002, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD changeEventsCode = CTL_CODE(40000, 3003, METHOD_BUFFERED, FILE_ANY_ACCESS);

// Looks at the link itself unless follow is set, since rs232 is a symbolic link and its own type
// is what some checks need. When the call fails the test is marked failed and the mode is 0, which
// matches no file type.
mode_t modeOf(const std::filesystem::path& path, bool follow = false) {
    struct stat info {};
    EXPECT_EQ(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// The handle comes back raw and belongs to the caller, who puts it into a UniqueHandle at once.
HANDLE openDevice(const wchar_t* name, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFileW(name, access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool setValue(HANDLE device, DWORD code, DWORD value) {
    return DeviceIoControl(device, code, &value, sizeof value, nullptr, 0, nullptr, nullptr) != FALSE;
}

// The control pipe as the host link opens it, with its three events.
struct UsbSide {
    // The control handle is already open when this body runs, because members are initialised
    // before it; the event requests depend on that.
    UsbSide() {
        HANDLE events[2] = {};
        DWORD returned = 0;
        HANDLE event = nullptr;
        EXPECT_TRUE(DeviceIoControl(control.get(), dataEventCode, nullptr, 0, &event, sizeof event,
                                    &returned, nullptr));
        EXPECT_EQ(returned, sizeof(HANDLE));
        data.reset(event);
        EXPECT_TRUE(DeviceIoControl(control.get(), changeEventsCode, nullptr, 0, events,
                                    sizeof events, &returned, nullptr));
        EXPECT_EQ(returned, 2 * sizeof(HANDLE));
        // The driver gives both events in one buffer, attach first and detach second. Swapping
        // them here would make the tests wait on the wrong one.
        attach.reset(events[0]);
        detach.reset(events[1]);
    }
    // The count starts at 99 so that a read which never sets it yields 99 zero bytes, not a result
    // that could pass for an empty packet.
    std::string read(DWORD size = 1024) {
        std::string buffer(size, '\0');
        DWORD got = 99;
        EXPECT_TRUE(ReadFile(control.get(), buffer.data(), size, &got, nullptr));
        buffer.resize(got);
        return buffer;
    }
    // A wait that succeeds also consumes the attach or detach event, so asking twice gives a
    // different answer. The five seconds are only an upper bound; with 0 it just asks for the
    // present state.
    bool signalled(HANDLE event, DWORD ms = 5000) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }

    UniqueHandle<> control{openDevice(L"PCU0:")};
    UniqueHandle<> data, attach, detach;
};

class HostPortsTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ports = board::HostPorts::open(dir.path(), {}, error);
        // A fatal failure here keeps the test body from running, so tests may use ports without
        // checking it.
        ASSERT_TRUE(ports) << error;
    }
    std::filesystem::path path(const char* name) const { return dir.path() / name; }

    // Declared before ports and therefore destroyed after it: the ports can still remove their
    // files while the folder exists.
    testsupport::TempDir dir;
    std::unique_ptr<board::HostPorts> ports;
};

TEST_F(HostPortsTest, PortsAreOwnerOnlyInTheRunFolderAndGoneWhenTheyClose) {
    EXPECT_TRUE(S_ISSOCK(modeOf(path("usb"))));
    EXPECT_TRUE(S_ISSOCK(modeOf(path("usb-stream"))));
    EXPECT_EQ(modeOf(path("usb")) & 0777, 0600u);
    EXPECT_EQ(modeOf(path("usb-stream")) & 0777, 0600u);
    ASSERT_TRUE(S_ISLNK(modeOf(path("rs232"))));
    EXPECT_EQ(std::filesystem::read_symlink(path("rs232")), ports->serial().terminalPath());
    // The permissions that matter are those of the terminal behind the link, so this one check
    // follows it.
    EXPECT_EQ(modeOf(path("rs232"), true) & 0777, 0600u);
    ports.reset();
    for (const char* name : {"usb", "usb-stream", "rs232"}) {
        // Asks about the link itself; a check that followed it would call a dangling rs232 gone
        // although the link was still in the folder.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path(name)))) << name;
    }
}

TEST_F(HostPortsTest, LeftoversAreReplacedButALiveMeterOrAForeignFileIsNot) {
    std::string error;
    // A second meter on the same folder finds the live sockets.
    EXPECT_FALSE(board::HostPorts::open(dir.path(), {}, error));
    EXPECT_NE(error.find("another meter uses"), std::string::npos) << error;
    // The refused attempt must leave the running meter's socket in place.
    EXPECT_TRUE(std::filesystem::exists(path("usb")));

    // Leftovers of a meter that ended without cleaning up: a socket nobody listens on, a link.
    ports.reset();
    for (const char* name : {"usb", "usb-stream"}) {
        // Binding creates the socket file and closing the descriptor does not remove it, which
        // leaves just what a killed process would.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path(name).c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    std::filesystem::create_symlink("/dev/null", path("rs232"));
    ports = board::HostPorts::open(dir.path(), {}, error);
    ASSERT_TRUE(ports) << error;
    EXPECT_EQ(std::filesystem::read_symlink(path("rs232")), ports->serial().terminalPath());

    // Files of any other kind are never deleted.
    ports.reset();
    for (const char* name : {"usb", "usb-stream", "rs232"}) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the ports are opened.
        std::ofstream(path(name)) << "keep";
        EXPECT_FALSE(board::HostPorts::open(dir.path(), {}, error)) << name;
        EXPECT_NE(error.find("left alone"), std::string::npos) << error;
        EXPECT_TRUE(std::filesystem::is_regular_file(path(name)));
        // Removed before the next name is tried, so each refusal comes from the one file under
        // test.
        std::filesystem::remove(path(name));
    }
}

TEST_F(HostPortsTest, AttachDetachAndReattachAlternateAndDataWaitsForTheAttach) {
    UsbSide usb;
    EXPECT_EQ(WaitForSingleObject(usb.attach.get(), 0), WAIT_TIMEOUT);
    auto host = HostClient::connectSocket(path("usb"));
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->write("$VE\r\n"));
    // The packet shows only once the attach has been taken.
    EXPECT_EQ(WaitForSingleObject(usb.data.get(), 50), WAIT_TIMEOUT);
    // This wait is what takes the attach. The packet written earlier was held back until now and
    // is not lost.
    ASSERT_TRUE(usb.signalled(usb.attach.get()));
    ASSERT_TRUE(usb.signalled(usb.data.get()));
    EXPECT_EQ(usb.read(), "$VE\r\n");
    EXPECT_EQ(WaitForSingleObject(usb.data.get(), 0), WAIT_TIMEOUT);

    // A second host while one is attached is turned away.
    auto intruder = HostClient::connectSocket(path("usb"));
    ASSERT_TRUE(intruder);
    EXPECT_TRUE(intruder->waitForHangUp(5s));

    host.reset();
    // A hang-up comes in a fixed order: the data event, a read of nothing, then the detach event.
    // Afterwards neither data nor attach may still be set, or the next connection would start from
    // a stale signal.
    ASSERT_TRUE(usb.signalled(usb.data.get()));
    EXPECT_EQ(usb.read(), "");
    ASSERT_TRUE(usb.signalled(usb.detach.get()));
    EXPECT_EQ(WaitForSingleObject(usb.data.get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(usb.attach.get(), 0), WAIT_TIMEOUT);

    host = HostClient::connectSocket(path("usb"));
    ASSERT_TRUE(host);
    ASSERT_TRUE(usb.signalled(usb.attach.get()));
    ASSERT_TRUE(host->write("$QT\r\n"));
    ASSERT_TRUE(usb.signalled(usb.data.get()));
    EXPECT_EQ(usb.read(), "$QT\r\n");
    DWORD sent = 0;
    ASSERT_TRUE(WriteFile(usb.control.get(), "*\n", 2, &sent, nullptr));
    EXPECT_EQ(sent, 2u);
    EXPECT_EQ(host->readPacket(), "*\n");
}

TEST_F(HostPortsTest, APacketShowsOnTheDataEventAsSoonAsItIsSentWithNoThreadBetween) {
    // The thread that waits on the data event sleeps on the host's socket itself: a packet that
    // is in the socket is signalled at once, not once another thread has seen it and said so.
    UsbSide usb;
    auto host = HostClient::connectSocket(path("usb"));
    ASSERT_TRUE(host);
    ASSERT_TRUE(usb.signalled(usb.attach.get()));
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        const std::string command = "$VE" + std::to_string(i) + "\r\n";
        ASSERT_TRUE(host->write(command));
        // Waits zero milliseconds, so the event must be set by the time the host's write has
        // returned. A hand-over through another thread would lose that race in some of the 500
        // rounds; the number in the command also exposes a repeated or stale packet.
        ASSERT_EQ(WaitForSingleObject(usb.data.get(), 0), WAIT_OBJECT_0);
        EXPECT_EQ(usb.read(), command);
        ASSERT_EQ(WaitForSingleObject(usb.data.get(), 0), WAIT_TIMEOUT);
    }
}

TEST_F(HostPortsTest, LongPacketsComeInPiecesAndEmptyOnesReadAsNothing) {
    UsbSide usb;
    auto host = HostClient::connectSocket(path("usb"));
    ASSERT_TRUE(usb.signalled(usb.attach.get()));
    // 1100 bytes in all, so a 1024-byte read leaves 76 for the second one.
    const std::string longPacket = "$" + std::string(1099, 'x');
    ASSERT_TRUE(host->write(longPacket));
    ASSERT_TRUE(host->write(""));
    ASSERT_TRUE(host->write("$VE\r\n"));
    ASSERT_TRUE(usb.signalled(usb.data.get()));
    EXPECT_EQ(usb.read(), longPacket.substr(0, 1024));
    // The rest of a packet already begun must be signalled without any wait.
    ASSERT_TRUE(usb.signalled(usb.data.get(), 0));
    EXPECT_EQ(usb.read(), longPacket.substr(1024));
    ASSERT_TRUE(usb.signalled(usb.data.get()));
    // An empty packet reads just like a hang-up; only the detach event tells them apart, hence the
    // last check.
    EXPECT_EQ(usb.read(), "");
    ASSERT_TRUE(usb.signalled(usb.data.get()));
    EXPECT_EQ(usb.read(), "$VE\r\n");
    // The host still attached: an empty packet is no hang-up.
    EXPECT_EQ(WaitForSingleObject(usb.detach.get(), 0), WAIT_TIMEOUT);
}

TEST_F(HostPortsTest, WritesFailAtOnceWithoutAHostAndAfterABoundedWaitForOneThatDoesNotRead) {
    UsbSide usb;
    // Starts at 7 so that the check for 0 proves the failed write set it.
    DWORD sent = 7;
    EXPECT_FALSE(WriteFile(usb.control.get(), "*\n", 2, &sent, nullptr));
    EXPECT_EQ(sent, 0u);
    auto host = HostClient::connectSocket(path("usb"));
    ASSERT_TRUE(usb.signalled(usb.attach.get()));
    const std::string reply(4000, 'r');
    // Up to 40 million bytes, meant to outrun what the socket buffers hold. The first write that
    // fails must do so by timeout with nothing sent, since a packet goes whole or not at all.
    for (int i = 0; i < 10000; ++i) {
        if (!WriteFile(usb.control.get(), reply.data(), static_cast<DWORD>(reply.size()), &sent,
                       nullptr)) {
            EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
            EXPECT_EQ(sent, 0u);
            return;
        }
    }
    FAIL() << "a host that never reads took every write";
}

TEST_F(HostPortsTest, TheStreamPipeGoesToItsHostOrNowhere) {
    UsbSide usb;
    // A second handle on the same device. The pipe is chosen per handle, so the control handle
    // keeps talking to the usb socket; value 2 is refused and 1 selects the stream.
    UniqueHandle<> stream(openDevice(L"PCU0:", GENERIC_WRITE));
    EXPECT_FALSE(setValue(stream.get(), streamPipeCode, 2));
    ASSERT_TRUE(setValue(stream.get(), streamPipeCode, 1));
    DWORD sent = 0;
    ASSERT_TRUE(WriteFile(stream.get(), "1.0E-3\n", 7, &sent, nullptr));
    EXPECT_EQ(sent, 7u);
    auto reader = HostClient::connectSocket(path("usb-stream"));
    ASSERT_TRUE(reader);
    // The stream host counts once the driver accepted it; lines before that went nowhere.
    for (int i = 0; i < 500; ++i) {
        // Connecting can succeed before the driver has accepted the host, so the line is repeated
        // until one arrives, with 10 ms of waiting a round and about five seconds at most.
        ASSERT_TRUE(WriteFile(stream.get(), "2.0E-3\n", 7, &sent, nullptr));
        if (auto line = reader->readPacket(10ms)) {
            EXPECT_EQ(*line, "2.0E-3\n");
            break;
        }
    }
    // Nothing of the stream reaches the control pipe's host.
    auto host = HostClient::connectSocket(path("usb"));
    ASSERT_TRUE(usb.signalled(usb.attach.get()));
    ASSERT_TRUE(WriteFile(stream.get(), "3.0E-3\n", 7, &sent, nullptr));
    EXPECT_EQ(reader->readUntil("3.0E-3\n"), "3.0E-3\n");
    EXPECT_EQ(host->readAvailable(50ms), "");
}

TEST_F(HostPortsTest, DeviceModeRequestsAreCounted) {
    UsbSide usb;
    EXPECT_EQ(ports->usb().deviceModeCount(), 0u);
    ASSERT_TRUE(setValue(usb.control.get(), deviceModeCode, 1));
    ASSERT_TRUE(setValue(usb.control.get(), deviceModeCode, 1));
    // The same mode asked twice counts twice: requests are counted, not changes.
    EXPECT_EQ(ports->usb().deviceModeCount(), 2u);
    EXPECT_EQ(ports->usb().lastDeviceMode(), 1u);
    EXPECT_FALSE(DeviceIoControl(usb.control.get(), deviceModeCode, nullptr, 0, nullptr, 0, nullptr, nullptr));
}

// The RS232 port.

DCB lineSettings(DWORD baudRate) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    return dcb;
}

TEST_F(HostPortsTest, LineSettingsAreCheckedAndTheSpeedKept) {
    UniqueHandle<> serial(openDevice(L"COM2:"));
    ASSERT_TRUE(serial);
    DCB dcb = lineSettings(CBR_57600);
    ASSERT_TRUE(SetCommState(serial.get(), &dcb));
    EXPECT_EQ(ports->serial().baudRate(), 57600u);
    // The plus turns each lambda into a plain function pointer, giving the list one element type.
    // Each spoils a single field of otherwise valid 9600 baud settings, so the 57600 checked
    // afterwards shows that a refused call changes nothing.
    for (auto spoil : {+[](DCB& d) { d.DCBlength = 27; }, +[](DCB& d) { d.ByteSize = 9; },
                       +[](DCB& d) { d.Parity = 5; }, +[](DCB& d) { d.BaudRate = 12345; }}) {
        DCB bad = lineSettings(CBR_9600);
        spoil(bad);
        EXPECT_FALSE(SetCommState(serial.get(), &bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(ports->serial().baudRate(), 57600u);
    UsbSide usb;
    // The settings are valid here; the call fails because the handle is not a serial port, which
    // is why the error differs.
    EXPECT_FALSE(SetCommState(usb.control.get(), &dcb));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

class SerialTest : public HostPortsTest {
protected:
    void SetUp() override {
        HostPortsTest::SetUp();
        serial.reset(openDevice(L"COM2:"));
        ASSERT_TRUE(serial);
        // The read values are so large that a read in effect waits without end. A write gets 1 ms
        // per byte plus 1 ms, so 256 bytes may take 257 ms.
        COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD - 1, MAXDWORD, 1, 1};
        ASSERT_TRUE(SetCommTimeouts(serial.get(), &timeouts));
    }
    // A one-byte read on a thread of its own, as the line receiver makes it.
    std::future<std::pair<BOOL, std::string>> readByte() {
        // The future's destructor waits for this thread, so a read that never ended would hang the
        // test, not leak out of it. A failed read gives FALSE and, with a count of 0, an empty
        // string.
        return std::async(std::launch::async, [this] {
            char byte = 0;
            DWORD got = 0;
            BOOL ok = ReadFile(serial.get(), &byte, 1, &got, nullptr);
            return std::make_pair(ok, std::string(&byte, got));
        });
    }
    // Belongs to the derived fixture, so it closes before the ports behind it do.
    UniqueHandle<> serial;
};

TEST_F(SerialTest, AReadWaitsForATerminalAndItsByteWithoutFailing) {
    auto pending = readByte();
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
    auto terminal = HostClient::openTerminal(path("rs232"));
    ASSERT_TRUE(terminal);
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
    ASSERT_TRUE(terminal->write("\r"));
    EXPECT_EQ(pending.get(), std::make_pair(TRUE, std::string("\r")));

    // The terminal closes and another opens: reading goes on.
    terminal.reset();
    pending = readByte();
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
    terminal = HostClient::openTerminal(path("rs232"));
    ASSERT_TRUE(terminal->write("$"));
    EXPECT_EQ(pending.get(), std::make_pair(TRUE, std::string("$")));
}

TEST_F(SerialTest, WritesWithoutATerminalGoNowhereAndLaterTerminalsGetNoOldOutput) {
    DWORD sent = 0;
    ASSERT_TRUE(WriteFile(serial.get(), "old\r\n", 5, &sent, nullptr));
    // With no terminal open the write still reports all its bytes as sent, so the firmware never
    // stalls on an unplugged cable.
    EXPECT_EQ(sent, 5u);
    auto terminal = HostClient::openTerminal(path("rs232"));
    ASSERT_TRUE(WriteFile(serial.get(), "new\r\n", 5, &sent, nullptr));
    EXPECT_EQ(terminal->readLine(), "new\r\n");
    terminal.reset();
    ASSERT_TRUE(WriteFile(serial.get(), "gone\r\n", 6, &sent, nullptr));
    EXPECT_EQ(sent, 6u);
    terminal = HostClient::openTerminal(path("rs232"));
    EXPECT_EQ(terminal->readAvailable(50ms), "");
}

TEST_F(SerialTest, ATerminalThatDoesNotReadMakesAWriteReportWhatWent) {
    auto terminal = HostClient::openTerminal(path("rs232"));
    const std::string block(256, 'x');
    DWORD sent = 0;
    for (int i = 0; i < 100000; ++i) {
        ASSERT_TRUE(WriteFile(serial.get(), block.data(), 256, &sent, nullptr));
        // Unlike the USB pipe, a serial write that runs out of time succeeds and reports a short
        // count. Up to 25.6 million bytes are offered to get there.
        if (sent < 256) return;
    }
    FAIL() << "a terminal that never reads took every byte";
}

TEST_F(SerialTest, AnAbortOrClosingWakesAWaitingRead) {
    auto pending = readByte();
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
    ASSERT_TRUE(PurgeComm(serial.get(), PURGE_RXABORT));
    EXPECT_EQ(pending.get().first, FALSE);
    // Asked while no read waits, the abort ends the next one.
    ASSERT_TRUE(PurgeComm(serial.get(), PURGE_RXABORT));
    EXPECT_EQ(readByte().get().first, FALSE);

    pending = readByte();
    // The earlier abort was spent on one read, so this one waits again until the handle is closed
    // under it.
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
    serial.reset();
    EXPECT_EQ(pending.get().first, FALSE);
}

TEST_F(SerialTest, BytesPassRawBothWays) {
    auto terminal = HostClient::openTerminal(path("rs232"));
    DWORD sent = 0;
    ASSERT_TRUE(WriteFile(serial.get(), "a\r\nb\n", 5, &sent, nullptr));
    // Neither line end may be translated: a terminal in its usual cooked mode would turn the bare
    // newline into two bytes.
    EXPECT_EQ(terminal->readBytes(5), "a\r\nb\n");
    ASSERT_TRUE(terminal->write("$V\r\n"));
    std::string got;
    // A read may return fewer bytes than were written, so the pieces are gathered until all four
    // are there.
    while (got.size() < 4) {
        char bytes[8];
        DWORD count = 0;
        ASSERT_TRUE(ReadFile(serial.get(), bytes, sizeof bytes, &count, nullptr));
        got.append(bytes, count);
    }
    EXPECT_EQ(got, "$V\r\n");
}

}  // namespace
