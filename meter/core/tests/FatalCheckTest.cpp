/*
 * Checks the exact lines that failed checks print and how they end the run. fatalLine turns the
 * FatalStop thrown by a failed check into its text, after comparing it with the captured debug
 * output, so one helper serves the table of failures and the library assertion. The death test
 * instead switches to the abort policy and reads the line from a child process.
 */
#include <gtest/gtest.h>

#include <boost/assert.hpp>

#include "meter/core/FatalCheck.h"
#include "meter/core/FatalPolicy.h"
#include "platform/kernel/Kernel.h"

namespace {

// Runs `action`, which must stop with a fatal check; returns the line it printed.
template <class Action>
std::wstring fatalLine(Action action) {
    // Must exist before the action runs, or the printed line would be missed.
    platform::kernel::DebugCapture capture;
    try {
        action();
    } catch (const FatalStop& stop) {
        EXPECT_EQ(capture.text(), stop.line());
        return stop.line();
    }
    // Reached only when the action returned normally; the empty result then fails the caller's
    // comparison too.
    ADD_FAILURE() << "no fatal stop";
    return {};
}

TEST(FatalCheck, PassingChecksReturnTheirValueUnchanged) {
    EXPECT_EQ(checkWin32Result(42, "f()", "unit", 1), 42);
    HANDLE handle = reinterpret_cast<HANDLE>(0x10);
    EXPECT_EQ(checkWin32Handle(handle, "g()", "unit", 2), handle);
    // A timeout is an ordinary wait result and passes through; the next test shows WAIT_FAILED
    // stopping.
    EXPECT_EQ(checkWin32Wait(WAIT_TIMEOUT, "w()", "unit", 3), WAIT_TIMEOUT);
    // Null passes as well, since the failure tested for is INVALID_HANDLE_VALUE.
    EXPECT_EQ(checkWin32Handle(nullptr, "g()", "unit", 4), nullptr);
    checkCondition(true, "x", "unit", 5);
}

TEST(FatalCheck, FailingChecksPrintTheirExactLines) {
    struct Case {
        std::function<void()> action;
        std::wstring line;
    };
    // The cases that print GetLastError() set it first, inside the action, so that no call in
    // between can change it.
    const Case cases[] = {
        {[] {
             SetLastError(87);
             checkWin32Result(0, "CreateMsgQueue(0, &options)", "MessageQueue", 16);
         },
         L"FAILED: 'CreateMsgQueue(0, &options)' == 0 with GetLastError() == 87 in 'MessageQueue' at line 16\r\n"},
        {[] {
             SetLastError(6);
             checkWin32Handle(INVALID_HANDLE_VALUE, "CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)", ".\\main", 104);
         },
         L"FAILED: 'CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)' == INVALID_HANDLE_VALUE with GetLastError() == 6 in '.\\main' at line 104\r\n"},
        {[] {
             SetLastError(6);
             checkWin32Wait(WAIT_FAILED, "WaitForMultipleObjects(...)", ".\\Brain", 111);
         },
         L"FAILED: 'WaitForMultipleObjects(...)' == WAIT_FAILED with GetLastError() == 6 in '.\\Brain' at line 111\r\n"},
        {[] { checkCondition(false, "m_year > 0", ".\\TimeUtil", 24); },
         L"FAILED: 'm_year > 0' == false in '.\\TimeUtil' at line 24\r\n"},
        {[] { reportFailure("Unknown state", "unit", 9); }, L"FAILED: Unknown state in 'unit' at line 9\r\n"},
        {[] {
             SetLastError(1410);
             reportWin32Failure("'RegisterClass(&info)' == 0", "window", 40);
         },
         L"FAILED: 'RegisterClass(&info)' == 0 with GetLastError() == 1410 in 'window' at line 40\r\n"},
        {[] { boost::assertion_failed("index < size", "void f()", "file.cpp", 77); },
         L"ASSERT: 'index < size' is false in 'void f()' in 'file.cpp' at line 77\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fatalLine(c.action), c.line);
    }
}

TEST(FatalCheck, LibraryAssertionsEndInTheHandler) {
    std::wstring line = fatalLine([] {
        int value = 1;
        BOOST_ASSERT(value == 2);
    });
    // The function and file in the line depend on the compiler and the build, so only the start is
    // compared; rfind from position 0 can match nowhere else.
    EXPECT_EQ(line.rfind(L"ASSERT: 'value == 2' is false in '", 0), 0u);
}

TEST(FatalCheck, TraceLineIsNotFatal) {
    platform::kernel::DebugCapture capture;
    traceMessage("RestartApplication", ".\\Brain", 500);
    EXPECT_EQ(capture.text(), L"MESSAGE: RestartApplication in '.\\Brain' at line 500\r\n");
}

TEST(FatalCheckDeathTest, AbortPolicyEndsTheProcessAfterTheLine) {
    // The threadsafe style runs the test binary afresh for the child instead of going on in a
    // forked copy.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The statement runs in the child, so the abort policy and the replaced sink do not reach
    // other tests. The pattern is searched for in the child's standard error.
    EXPECT_DEATH(
        {
            setFatalPolicy(FatalPolicy::abort);
            platform::kernel::setDebugSink({});
            checkCondition(false, "never", "unit", 1);
        },
        "FAILED: 'never' == false in 'unit' at line 1");
}

}  // namespace
