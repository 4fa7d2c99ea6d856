/*
 * Exercises named stream devices, thread and memory diagnostics, and the capture of debug output.
 * Fake drivers are registered under device names, opened through CreateFileW and driven with
 * DeviceIoControl, so the path from name to driver to open file is checked from the caller's side.
 * A registration lasts as long as its object, and one test makes that lookup compete with
 * registrations coming and going on another thread. The remaining tests set a variable to the
 * wrong answer or to zero first, to prove that the call filled it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/FixedMemoryFigure.h"
#include "platform/kernel/Kernel.h"

namespace {

using namespace platform::kernel;
using platform::UniqueHandle;

// A driver that records control calls and echoes their input.
class EchoFile final : public OpenFile {
public:
    BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   DWORD* returned) override {
        // Recorded before the size check, so a refused call is in the list as well.
        codes.push_back(code);
        if (outSize < inSize) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        // memcpy must not be given null pointers even for zero bytes, and a call without input may
        // pass them.
        if (inSize) std::memcpy(out, in, inSize);
        *returned = inSize;
        return TRUE;
    }
    std::vector<DWORD> codes;
};

class EchoDriver final : public StreamDriver {
public:
    std::shared_ptr<OpenFile> open(DWORD, DWORD) override {
        // Kept so that the test can look into the file behind the handle it opened.
        last = std::make_shared<EchoFile>();
        return last;
    }
    std::shared_ptr<EchoFile> last;
};

TEST(Devices, ControlCodesHaveTheOriginalLayout) {
    // The device type goes to the top 16 bits and the function is shifted left by 2: 40000 is
    // 0x9C40, and 3000 * 4 = 12000 is 0x2EE0. Access and method add 0 here.
    EXPECT_EQ(CTL_CODE(40000, 3000, METHOD_BUFFERED, FILE_ANY_ACCESS), 0x9C402EE0u);
    EXPECT_EQ(CTL_CODE(40000, 3003, METHOD_BUFFERED, FILE_ANY_ACCESS), 0x9C402EECu);
}

TEST(Devices, RegisteredDriverServesItsNameIgnoringCase) {
    auto driver = std::make_shared<EchoDriver>();
    StreamDriverRegistration registration(L"TST0:", driver);
    UniqueHandle<> device(CreateFileW(L"tst0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(device);
    char in[] = "abc";
    char out[8] = {};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(device.get(), 0x9C402EE8, in, 3, out, sizeof out, &returned, nullptr));
    EXPECT_EQ(returned, 3u);
    // The buffer began as zeros, so the three echoed bytes are followed by a terminator.
    EXPECT_STREQ(out, "abc");
    // Three bytes do not fit in two: the driver's own error must reach the caller.
    EXPECT_FALSE(DeviceIoControl(device.get(), 1, in, 3, out, 2, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(driver->last->codes, (std::vector<DWORD>{0x9C402EE8, 1}));
    // The driver does not read or write.
    DWORD done = 7;
    EXPECT_FALSE(ReadFile(device.get(), out, 1, &done, nullptr));
    // It held 7 before, so the failed read must have set it to 0.
    EXPECT_EQ(done, 0u);
}

TEST(Devices, UnknownNameFailsWithInvalidHandleValue) {
    // Clears any code left on this thread, so the one checked below comes from this open.
    SetLastError(0);
    HANDLE handle = CreateFileW(L"NONE9:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Devices, RegistrationEndsWithItsScope) {
    {
        StreamDriverRegistration registration(L"TMP0:", std::make_shared<EchoDriver>());
    }
    // The registration's destructor has run, so the name is unknown again.
    EXPECT_EQ(CreateFileW(L"TMP0:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

// A driver whose files answer any control call with the driver's number.
class NumberedDriver final : public StreamDriver {
public:
    explicit NumberedDriver(int number) : m_number(number) {}
    std::shared_ptr<OpenFile> open(DWORD, DWORD) override { return std::make_shared<File>(m_number); }

private:
    class File final : public OpenFile {
    public:
        explicit File(int number) : m_number(number) {}
        BOOL ioControl(DWORD, const void*, DWORD, void* out, DWORD outSize, DWORD* returned) override {
            if (outSize < sizeof m_number) return FALSE;
            std::memcpy(out, &m_number, sizeof m_number);
            *returned = sizeof m_number;
            return TRUE;
        }

    private:
        const int m_number;
    };
    const int m_number;
};

// The number of the driver behind `name`, -1 when it does not open.
int driverNumberOf(const std::wstring& name) {
    UniqueHandle<> device(CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // A failed open yields INVALID_HANDLE_VALUE, which UniqueHandle must treat as empty for this
    // test to work.
    if (!device) return -1;
    // Stays -1 if the control call fails, so the callers see a failed call as a wrong driver.
    int number = -1;
    DWORD returned = 0;
    DeviceIoControl(device.get(), 0, nullptr, 0, &number, sizeof number, &returned, nullptr);
    return number;
}

TEST(Devices, ThreadsOpeningAtOnceEachReachTheirOwnDriverWhileOthersComeAndGo) {
    constexpr int threads = 8;
    constexpr int opens = 200;
    std::vector<std::unique_ptr<StreamDriverRegistration>> registrations;
    for (int n = 0; n < threads; ++n) {
        registrations.push_back(std::make_unique<StreamDriverRegistration>(
            L"OWN" + std::to_wstring(n) + L":", std::make_shared<NumberedDriver>(n)));
    }
    // One counter for each thread, written by that thread alone and read after the joins, so no
    // lock is needed.
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> openers;
    for (int n = 0; n < threads; ++n) {
        // n is captured by value, since the loop changes it while the threads run.
        openers.emplace_back([n, &wrong] {
            // Each thread writes its own name in another case than the registration's.
            const std::wstring name = L"own" + std::to_wstring(n) + L":";
            for (int i = 0; i < opens; ++i) {
                if (driverNumberOf(name) != n) ++wrong[n];
            }
        });
    }
    // Meanwhile another name is registered and ended again and again.
    int comings = 0;
    int goings = 0;
    for (int i = 0; i < opens; ++i) {
        {
            // The number changes each round and lies above the openers' 0 to 7, so reaching a
            // driver of an earlier round or of another name would show.
            StreamDriverRegistration passing(L"PASS0:", std::make_shared<NumberedDriver>(100 + i));
            if (driverNumberOf(L"pass0:") == 100 + i) ++comings;
        }
        // The passing registration has just ended, so the same name must fail to open until the
        // next round.
        if (driverNumberOf(L"PASS0:") == -1) ++goings;
    }
    for (auto& opener : openers) opener.join();
    EXPECT_EQ(comings, opens);
    EXPECT_EQ(goings, opens);
    for (int n = 0; n < threads; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(wrong[n], 0);
    }
    // Ends the last registration, OWN7:, and must leave its neighbour OWN6: in place.
    registrations.pop_back();
    EXPECT_EQ(driverNumberOf(L"OWN7:"), -1);
    EXPECT_EQ(driverNumberOf(L"OWN6:"), 6);
}

TEST(Diagnostics, SnapshotListsTheCallingThreadAndItsTimes) {
    UniqueHandle<> snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    ASSERT_NE(snapshot.get(), INVALID_HANDLE_VALUE);
    THREADENTRY32 entry{};
    entry.dwSize = 36;
    bool foundSelf = false;
    for (BOOL ok = Thread32First(snapshot.get(), &entry); ok; ok = Thread32Next(snapshot.get(), &entry)) {
        foundSelf = foundSelf || entry.th32ThreadID == GetCurrentThreadId();
        FILETIME creation, exit, kernel, user;
        // The thread's id is passed where a handle is expected, widened first to pointer size;
        // GetThreadTimes has to accept it in that form.
        EXPECT_TRUE(GetThreadTimes(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(entry.th32ThreadID)),
                                   &creation, &exit, &kernel, &user));
    }
    EXPECT_TRUE(foundSelf);
    // The loop ends on a FALSE from the enumeration, and this code tells the end of the list from
    // a failure.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
}

TEST(Diagnostics, NoDebuggerUnderTest) {
    // Starts as TRUE, so the call has to write FALSE.
    BOOL present = TRUE;
    ASSERT_TRUE(CheckRemoteDebuggerPresent(GetCurrentProcess(), &present));
    EXPECT_FALSE(present);
}

TEST(Diagnostics, MemoryStatusReportsAvailableMemory) {
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_GT(status.dwAvailPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
}

TEST(Diagnostics, AFixedAvailableMemoryFigureHoldsUntilReleased) {
    fixAvailableMemory(0x1234000u);
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPhys, 0x1234000u);
    // Zero is a figure like any other; only nullopt, below, brings the real one back.
    fixAvailableMemory(0u);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPhys, 0u);
    // The fixed figure outlives this test's variables, so it is released here for the tests that
    // follow.
    fixAvailableMemory(std::nullopt);
    GlobalMemoryStatus(&status);
    EXPECT_GT(status.dwAvailPhys, 0u);
}

TEST(Debug, CaptureCollectsFormattedLines) {
    DebugCapture capture;
    NKDbgPrintfW(L"MessageQueue Write Error: %u\r\n", 14u);
    // In a wide format string, %hs takes a narrow string.
    NKDbgPrintfW(L"%hs", "x");
    // The two outputs are joined as written: no line break is added between or after them.
    EXPECT_EQ(capture.text(), L"MessageQueue Write Error: 14\r\nx");
    EXPECT_EQ(capture.count(L"Error"), 1u);
}

}  // namespace
