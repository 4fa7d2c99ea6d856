// The meter program as a user starts it.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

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
    // A blank EEPROM: hardware type 0, which names no instrument.
    EXPECT_TRUE(meter.waitForOutput("Instrument 'Invalid', type 0")) << meter.output();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "eeprom.bin"));
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
}

TEST(MeterProgram, LoadsItsInstrumentFromTheEeprom) {
    testsupport::TempDir dir;
    // Serial number 123456 at address 0 (32-bit, low word first), hardware type 2 at address 8.
    std::vector<char> eeprom(2048, '\xFF');
    const char serial[] = {0x40, static_cast<char>(0xE2), 0x01, 0x00};
    std::copy(serial, serial + 4, eeprom.begin());
    eeprom[8] = 2;
    eeprom[9] = 0;
    std::ofstream(dir.path() / "eeprom.bin", std::ios::binary).write(eeprom.data(), eeprom.size());
    ChildProcess meter(VELTRIX_BINARY, {"--run-dir", dir.path().string()});
    EXPECT_TRUE(meter.waitForOutput("Instrument 'Veltrix', type 2, serial number 123456")) << meter.output();
    meter.signal(SIGTERM);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
}

TEST(MeterProgram, RefusesUnknownOptions) {
    ChildProcess meter(VELTRIX_BINARY, {"--bogus"});
    EXPECT_EQ(meter.wait(), 2);
    EXPECT_NE(meter.output().find("unknown or incomplete option '--bogus'"), std::string::npos);
}

}  // namespace
