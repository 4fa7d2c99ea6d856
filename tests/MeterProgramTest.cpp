// The meter program as a user starts it.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

using testsupport::ChildProcess;

TEST(MeterProgram, AnnouncesItsThreadsRunsUntilInterruptedAndKeepsItsEeprom) {
    testsupport::TempDir dir;
    ChildProcess meter(VELTRIX_BINARY, {"--run-dir", dir.path().string()});
    ASSERT_TRUE(meter.waitForOutput("Thread 'Brain' (0x")) << meter.output();
    ASSERT_TRUE(meter.waitForOutput("Thread 'Timing' (0x")) << meter.output();
    EXPECT_TRUE(meter.waitForOutput("veltrix: run folder " + dir.path().string())) << meter.output();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "eeprom.bin"));
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
}

TEST(MeterProgram, RefusesUnknownOptions) {
    ChildProcess meter(VELTRIX_BINARY, {"--bogus"});
    EXPECT_EQ(meter.wait(), 2);
    EXPECT_NE(meter.output().find("unknown or incomplete option '--bogus'"), std::string::npos);
}

}  // namespace
