/*
 * Tests three small utilities: cutting text at binary bytes, the millisecond clock, and the line
 * of thread times. The clock tests move time by hand, while the monitor test burns real processor
 * time and reads the captured debug output.
 */
#include <gtest/gtest.h>

#include <string>

#include "meter/core/MillisecondClock.h"
#include "meter/core/PrintableText.h"
#include "meter/core/TimingMonitor.h"
#include "platform/kernel/Kernel.h"

namespace {

TEST(PrintableText, CutsAtTheFirstBinaryByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"OK\r\n", "OK\r\n"},
        {std::string("AB\x01" "C"), "AB[bin]"},
        {std::string("\x02" "ABC"), ""},
        {"", ""},
        {std::string("*1.5\xB5W"), "*1.5[bin]"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(printableText(text), expected);
    }
}

TEST(MillisecondClock, CountsRealElapsedTimeAcrossTheTickWrap) {
    // Starts 10 ms below the 32-bit limit, so advancing by 25 passes it; a plain 32-bit tick would
    // then read 14.
    platform::kernel::ManualClockScope clock(0xFFFFFFFFull - 10);
    MillisecondClock ms;
    std::uint64_t before = ms.milliseconds();
    clock.advance(25);
    EXPECT_EQ(ms.milliseconds() - before, 25u);
    EXPECT_EQ(ms.microseconds() - before * 1000, 25000u);
}

TEST(MillisecondClock, ClocksShareOneOrigin) {
    platform::kernel::ManualClockScope clock(5000);
    MillisecondClock first;
    clock.advance(1000);
    MillisecondClock second;
    // An origin taken per object would give 0 here against 1000.
    EXPECT_EQ(second.milliseconds(), first.milliseconds());
}

TEST(TimingMonitor, PrintsPeriodTotalsAndBusyThreads) {
    platform::kernel::DebugCapture capture;
    TimingMonitor monitor;
    // Burn some user time so that this thread shows in the first period.
    volatile double sink = 0;
    // The volatile sink keeps the optimiser from removing the loop.
    for (int i = 0; i < 20000000; ++i) sink = sink + i * 0.5;
    monitor.runPeriod();
    std::wstring text = capture.text();
    EXPECT_EQ(text.front(), L'(');
    EXPECT_NE(text.find(L"){"), std::wstring::npos);
    EXPECT_TRUE(text.ends_with(L"}\r\n"));
    EXPECT_NE(text.find(platform::kernel::formatW(L"%x:", GetCurrentThreadId())), std::wstring::npos);
}

}  // namespace
