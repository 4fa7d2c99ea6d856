/*
 * Checks what happens around the body of a program thread: the announcement at its start, the exit
 * code, and the crash line when something escapes. Most tests go through runNamedThread(), which
 * starts a real thread, waits for it and hands back its exit code, while a DebugCapture collects
 * the text written meanwhile. The signal case ends the process and therefore runs as a death test.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "meter/core/CrashScreen.h"
#include "meter/core/FatalCheck.h"
#include "meter/core/FatalPolicy.h"
#include "meter/core/ThreadEnvelope.h"
#include "platform/kernel/Kernel.h"

namespace {

using platform::UniqueHandle;
using platform::kernel::DebugCapture;

// Runs `body` as a named thread of the program and returns its exit code.
DWORD runNamedThread(const wchar_t* name, std::function<DWORD()> body) {
    // CreateThread passes a single pointer, so name and body travel together. The struct lives on
    // the caller's stack, which works only because the caller waits for the thread to end.
    struct Context {
        const wchar_t* name;
        std::function<DWORD()> body;
    } context{name, std::move(body)};
    UniqueHandle<> thread(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* c = static_cast<Context*>(p);
            return runThreadEnvelope(c->name, c->body);
        },
        &context, 0, nullptr));
    // The wait must come before GetExitCodeThread, which reports STILL_ACTIVE for a thread that is
    // still running.
    WaitForSingleObject(thread.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread.get(), &code);
    return code;
}

TEST(ThreadEnvelope, AnnouncesTheThreadWithItsNameAndId) {
    DebugCapture capture;
    DWORD id = 0;
    DWORD code = runNamedThread(L"AM", [&] {
        id = GetCurrentThreadId();
        EXPECT_STREQ(currentThreadName(), L"AM");
        return DWORD{5};
    });
    EXPECT_EQ(code, 5u);
    // The whole captured text is compared, so a thread that ends normally writes nothing beyond
    // its announcement.
    EXPECT_EQ(capture.text(), platform::kernel::formatW(L"Thread 'AM' (0x%x)\r\n", id));
}

TEST(ThreadEnvelope, EscapingExceptionShowsTheCrashScreenWithTheThreadNameCut) {
    DebugCapture capture;
    DWORD code = runNamedThread(L"VeryLongThreadName", []() -> DWORD { throw std::runtime_error("x"); });
    // The exception stops at the envelope: the thread ends with the crash code and the process
    // lives on. The name is cut to ten characters, VeryLongTh.
    EXPECT_EQ(code, crashedThreadExitCode);
    EXPECT_TRUE(capture.contains(L" EXCEPTION E06D7363 at "));
    EXPECT_TRUE(capture.contains(L" in 'VeryLongTh' \r\n"));
}

TEST(ThreadEnvelope, FatalCheckInAThreadEndsOnlyThatThread) {
    DebugCapture capture;
    DWORD code = runNamedThread(L"CL", []() -> DWORD {
        checkCondition(false, "m_state == idle", "unit", 3);
        return 0;
    });
    EXPECT_EQ(code, crashedThreadExitCode);
    EXPECT_TRUE(capture.contains(L"FAILED: 'm_state == idle' == false in 'unit' at line 3\r\n"));
}

TEST(CrashScreen, TextHasTheCodeTheAddressAndTheNameCutToTen) {
    std::wstring text = crashScreenText(L"0123456789ABC", 0xC0000005, reinterpret_cast<void*>(0x1234));
    // How %p prints is left to the platform, so the expected address is formatted by the same
    // function instead of being spelled out.
    std::wstring address = platform::kernel::formatW(L"%p", reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(text, L" EXCEPTION C0000005 at " + address + L" in '0123456789' ");
}

TEST(CrashScreenDeathTest, SignalInAThreadShowsItsCrashLine) {
    // The threadsafe style runs the child as a fresh process, which suits a body that starts
    // threads. Policy, sink and handlers are changed only in that child, and EXPECT_DEATH looks
    // for the crash line in its stderr.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            setFatalPolicy(FatalPolicy::abort);
            platform::kernel::setDebugSink({});
            installCrashHandlers();
            runNamedThread(L"UartRx", []() -> DWORD {
                // raise() delivers the signal to the calling thread, so the crash line can carry
                // the name UartRx. SIGILL is reported as C000001D, the Windows code for an illegal
                // instruction.
                std::raise(SIGILL);
                return 0;
            });
        },
        "EXCEPTION C000001D at [0-9A-F]+ in 'UartRx'");
}

}  // namespace
