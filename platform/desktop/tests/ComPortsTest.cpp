#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/desktop/ComPorts.h"
#include "platform/kernel/Comm.h"
#include "platform/kernel/Kernel.h"
#include "testsupport/TempDir.h"

namespace {

using platform::desktop::ComPorts;

// What a terminal on the port's link reads within a short wait.
std::string readSome(int fd, std::size_t want) {
    std::string got;
    while (got.size() < want) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 2000) <= 0) break;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

HANDLE openPort(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(ComPorts, APortOpenedIsATerminalLinkedUnderItsNameThatReadsWhatIsWritten) {
    testsupport::TempDir dir;
    std::filesystem::path link;
    {
        ComPorts ports(dir.path(), 16);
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

        const int terminal = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(terminal, 0);
        ASSERT_TRUE(WriteFile(port, "OK\r\n", 4, &written, nullptr));
        EXPECT_EQ(readSome(terminal, 4), "OK\r\n");
        ::close(terminal);
        CloseHandle(port);

        // Another port number is another terminal; numbers beyond the count are no port.
        HANDLE other = openPort(L"\\\\.\\COM16");
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "COM16"));
        CloseHandle(other);
        EXPECT_EQ(openPort(L"\\\\.\\COM17"), INVALID_HANDLE_VALUE);
    }
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(openPort(L"\\\\.\\COM2"), INVALID_HANDLE_VALUE);
}

}  // namespace
