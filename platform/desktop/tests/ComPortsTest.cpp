/*
 * Checks the emulated serial ports from both ends: the tests open and write a port through the
 * system's file calls, and read as a listener would through the terminal linked in a temporary
 * directory. Each test makes its own ComPorts, whose lifetime decides which port names can be
 * opened and which links exist. The cases cover opening and linking, the wait at the ports' end,
 * and the line settings.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/ComPorts.h"
#include "platform/kernel/Comm.h"
#include "platform/kernel/Kernel.h"
#include "testsupport/TempDir.h"
#include "testsupport/Terminal.h"

namespace {

using platform::desktop::ComPorts;

// Opens for reading and writing without overlapped calls. A name that is no port gives
// INVALID_HANDLE_VALUE, which the tests use to check the limits.
HANDLE openPort(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(ComPorts, APortOpenedIsATerminalLinkedUnderItsNameThatReadsWhatIsWritten) {
    testsupport::TempDir dir;
    std::filesystem::path link;
    {
        ComPorts ports(dir.path(), 16);
        // A terminal is made when its port is first opened, not together with ComPorts.
        EXPECT_EQ(ports.terminal(2), nullptr);
        HANDLE port = openPort(L"\\\\.\\COM2");
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        link = dir.path() / "COM2";
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), ports.terminal(2)->terminalPath());
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "COM1"));

        DCB dcb = platform::kernel::lineSettings(CBR_9600, 8, NOPARITY, ONESTOPBIT);
        EXPECT_TRUE(SetCommState(port, &dcb));
        EXPECT_EQ(ports.terminal(2)->baudRate(), DWORD{CBR_9600});

        // Nobody listens yet: the bytes go nowhere and count as sent.
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(port, "NG\r\n", 4, &written, nullptr));
        EXPECT_EQ(written, 4u);

        // O_NONBLOCK keeps a missing line from hanging the test in a read, and O_NOCTTY keeps the
        // terminal from becoming the process's controlling one.
        const int terminal = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(terminal, 0);
        ASSERT_TRUE(WriteFile(port, "OK\r\n", 4, &written, nullptr));
        // Getting OK first also shows that the NG written before anyone listened was not kept for
        // this reader.
        EXPECT_EQ(testsupport::readTerminal(terminal, 4), "OK\r\n");
        ::close(terminal);
        CloseHandle(port);

        // Another port number is another terminal; numbers beyond the count are no port.
        HANDLE other = openPort(L"\\\\.\\COM16");
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "COM16"));
        CloseHandle(other);
        EXPECT_EQ(openPort(L"\\\\.\\COM17"), INVALID_HANDLE_VALUE);
    }
    // With the ports gone the link is removed, and the name that opened before is no port any
    // more.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(openPort(L"\\\\.\\COM2"), INVALID_HANDLE_VALUE);
}

// A terminal keeps nothing once its port goes: the ports' end removes their links first (no new
// reader finds them), then waits, a bounded while, until each reader has read what was written.
// A reader that reads only once every link is gone still gets its port's last line.
TEST(ComPorts, TheirEndWaitsForTheReadersOfWhatWasWritten) {
    testsupport::TempDir dir;
    auto ports = std::make_unique<ComPorts>(dir.path(), 2);
    std::vector<int> terminals;
    for (const wchar_t* name : {L"\\\\.\\COM1", L"\\\\.\\COM2"}) {
        HANDLE port = openPort(name);
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        // The number comes from the terminals opened so far: 0 gives COM1, 1 gives COM2.
        const std::filesystem::path link = dir.path() / ("COM" + std::to_string(terminals.size() + 1));
        // The reader opens before the write, since bytes written with nobody listening are
        // dropped.
        terminals.push_back(::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        ASSERT_GE(terminals.back(), 0);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(port, "NG\r\n", 4, &written, nullptr));
        CloseHandle(port);
    }
    // The end waits for readers, and this thread is the reader, so it has to run on another thread
    // or the lines could not be read meanwhile.
    std::thread ending([&ports] { ports.reset(); });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Nothing is read until the links are gone. The limit of 10 seconds makes a link that stays
    // fail the checks below instead of looping forever.
    while (std::filesystem::is_symlink(dir.path() / "COM2") && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "COM1"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "COM2"));
    for (int terminal : terminals) {
        EXPECT_EQ(testsupport::readTerminal(terminal, 4), "NG\r\n");
    }
    // The terminals are closed only after the join, so the readers stay open for as long as the
    // ports are ending.
    ending.join();
    for (int terminal : terminals) ::close(terminal);
}

TEST(ComPorts, TheLineSettingsReadBackAreTheWholeRecordTheDriverHolds) {
    testsupport::TempDir dir;
    ComPorts ports(dir.path(), 4);
    HANDLE port = openPort(L"\\\\.\\COM3");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // As the terminal's line is made: 115200 8N1, binary.
    DCB held{};
    ASSERT_TRUE(GetCommState(port, &held));
    EXPECT_EQ(held.DCBlength, sizeof(DCB));
    EXPECT_EQ(held.BaudRate, DWORD{CBR_115200});
    EXPECT_EQ(held.ByteSize, 8);
    EXPECT_EQ(held.Parity, NOPARITY);
    EXPECT_EQ(held.StopBits, ONESTOPBIT);
    EXPECT_EQ(held.fBinary, 1u);

    DCB wanted = platform::kernel::lineSettings(CBR_19200, 7, EVENPARITY, TWOSTOPBITS);
    // Flow control fields are set besides the speed and format, so that the comparison of all
    // bytes shows that they too are handed back.
    wanted.fOutX = TRUE;
    wanted.XonLim = 77;
    wanted.XonChar = 0x11;
    ASSERT_TRUE(SetCommState(port, &wanted));
    ASSERT_TRUE(GetCommState(port, &held));
    EXPECT_EQ(std::memcmp(&held, &wanted, sizeof(DCB)), 0);

    // A record the driver refuses leaves the one it holds.
    DCB refused = wanted;
    refused.ByteSize = 9;
    EXPECT_FALSE(SetCommState(port, &refused));
    ASSERT_TRUE(GetCommState(port, &held));
    // Still the 7 of the accepted record, not the refused 9.
    EXPECT_EQ(held.ByteSize, 7);

    EXPECT_FALSE(GetCommState(port, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    CloseHandle(port);
    // A closed handle gives a different error from the null record above, though the record passed
    // here is valid.
    EXPECT_FALSE(GetCommState(port, &held));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

}  // namespace
