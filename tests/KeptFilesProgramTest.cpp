// The files the meter keeps in its run folder (its EEPROM image, its clock, the simulated head's
// settings and firmware version) as a user may leave them: replaced by a folder, a pipe or a link,
// or with contents the meter never wrote. The meter starts whatever it finds, and names every
// file it could not take back, with what it did instead, on standard output.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/HostClient.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A meter started on `run`; its output once its main thread runs, after it was stopped with
// Ctrl-C, and whether it stopped with status 0.
struct Started {
    std::string output;
    bool running = false;
    std::optional<int> status;
};

Started startAndStop(const fs::path& run) {
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", run.string(),
                                        "--hardware-type", "2"});
    Started started;
    started.running = meter.waitForOutput("Thread 'Brain' (0x", 60s);
    meter.signal(SIGINT);
    started.status = meter.wait(60s);
    if (!started.status) {
        meter.signal(SIGKILL);
        meter.wait();
    }
    started.output = meter.output();
    return started;
}

// A run folder whose `file` was made by `make`: the meter starts on it, says `line` ("{path}" is
// the file's path), and stops when asked, with status 0.
void expectAStartThatSays(const char* file, const std::function<void(const fs::path&)>& make,
                          const std::string& line) {
    testsupport::TempDir dir;
    const fs::path run = dir.path() / "run";
    fs::create_directory(run);
    make(run / file);
    const Started started = startAndStop(run);
    EXPECT_TRUE(started.running) << started.output;
    EXPECT_EQ(started.status, std::optional<int>(0)) << started.output;
    EXPECT_NE(started.output.find(replaceAll(line, "{path}", (run / file).string())),
              std::string::npos)
        << started.output.substr(0, 4000);
}

void makeFolder(const fs::path& file) {
    fs::create_directory(file);
}
void makeFile(const fs::path& file) {
    std::ofstream(file) << "a file\n";
}
void makePipe(const fs::path& file) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
}
void makeDanglingLink(const fs::path& file) {
    fs::create_symlink(file.parent_path() / "gone" / "away", file);
}
void makeLinkToAFolder(const fs::path& file) {
    fs::create_directory(file.parent_path() / "elsewhere");
    fs::create_symlink(file.parent_path() / "elsewhere", file);
}

// A kept file replaced by something that is no file.
struct Replaced {
    const char* name;
    const char* file;
    void (*make)(const fs::path&);
    const char* line;  // "{path}" is the file's path
};

const Replaced replacedFiles[] = {
    {"EepromFolder", "eeprom.bin", makeFolder,
     "veltrix: the EEPROM image {path} cannot be read (Is a directory): the meter starts on a "
     "blank EEPROM and keeps no change\n"},
    {"EepromPipe", "eeprom.bin", makePipe,
     "veltrix: the EEPROM image {path} cannot be read (not a regular file): the meter starts on "
     "a blank EEPROM and keeps no change\n"},
    {"ClockFolder", "rtc-offset", makeFolder,
     "veltrix: the clock file {path} cannot be read (Is a directory): the clock starts from the "
     "machine's time, and no change is kept until the folder is gone\n"},
    {"ClockPipe", "rtc-offset", makePipe,
     "veltrix: the clock file {path} cannot be read (not a regular file): the clock starts from "
     "the machine's time\n"},
    {"SettingsFolder", "head-settings", makeFolder,
     "veltrix: the head's settings file {path} cannot be read (Is a directory): the head starts "
     "with the settings it was delivered with, and no change is kept until the folder is gone\n"},
    {"SettingsPipe", "head-settings", makePipe,
     "veltrix: the head's settings file {path} cannot be read (not a regular file): the head "
     "starts with the settings it was delivered with\n"},
    {"SettingsDanglingLink", "head-settings", makeDanglingLink,
     "veltrix: the head's settings file {path} cannot be read (a link that leads nowhere): the "
     "head starts with the settings it was delivered with\n"},
    {"FirmwareFolder", "head-firmware", makeFolder,
     "veltrix: the head's firmware file {path} cannot be read (Is a directory): the head starts "
     "with no version kept from an earlier run, and no change is kept until the folder is gone\n"},
    {"DiskFile", "Removable Disk", makeFile,
     "veltrix: the folder {path} cannot be read (Not a directory): the meter runs as without that "
     "card\n"},
    {"FirmwareFolderDanglingLink", "windows", makeDanglingLink,
     "veltrix: the folder {path} cannot be read (a link that leads nowhere): the meter finds no "
     "head firmware image\n"},
    {"FirmwareLinkToAFolder", "head-firmware", makeLinkToAFolder,
     "veltrix: the head's firmware file {path} cannot be read (Is a directory): the head starts "
     "with no version kept from an earlier run\n"},
};

class ReplacedFile : public testing::TestWithParam<Replaced> {};

// The meter starts, says which file it could not read and why, and goes on as it would without
// the file; where a folder holds the file's place, it says that nothing is kept there meanwhile (a
// link to a folder is replaced by the next write).
TEST_P(ReplacedFile, NeverStopsTheMeter) {
    const Replaced& c = GetParam();
    expectAStartThatSays(c.file, c.make, c.line);
}

INSTANTIATE_TEST_SUITE_P(KeptFilesProgram, ReplacedFile, testing::ValuesIn(replacedFiles),
                         [](const testing::TestParamInfo<Replaced>& info) {
                             return std::string(info.param.name);
                         });

// Bytes the meter never wrote.
std::string randomBytes(std::size_t count) {
    std::mt19937 random(7);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Contents the meter never wrote: each is named with what was wrong with it, and the meter starts
// without what it could not take.
struct Damaged {
    const char* name;
    const char* file;
    std::string (*content)();
    const char* line;  // "{path}" is the file's path; empty: any line that names the file damaged
};

const Damaged damagedFiles[] = {
    {"SettingsTheHeadRefuses", "head-settings",
     [] {
         return std::string(
             "TH-123456 settings MM 2\nTH-123456 calibration CQ 1 99999\n"
             "TH-123456 settings MM 7\nTH-123456 sett\n");
     },
     "veltrix: the head's settings file {path} was damaged (3 of its 4 lines are none the head "
     "takes, the first 'TH-123456 calibration CQ 1 99999'): the head starts without them\n"},
    {"SettingsNoSaveWrites", "head-settings",
     [] { return std::string("TH-123456 settings ZE\ninstrument instrument DL\n"); },
     "veltrix: the head's settings file {path} was damaged (2 of its 2 lines are none the head "
     "takes, the first 'TH-123456 settings ZE'): the head starts without them\n"},
    {"SettingsOfBytes", "head-settings",
     [] {
         return std::string(
             "\x01\xfe"
             "abc\n");
     },
     "veltrix: the head's settings file {path} was damaged (1 of its 1 lines are none the head "
     "takes, the first '\\x01\\xfeabc'): the head starts without them\n"},
    {"SettingsOfRandomBytes", "head-settings", [] { return randomBytes(4000); }, ""},
    // The head writes the file only with what a save kept, never empty.
    {"SettingsEmpty", "head-settings", [] { return std::string(); },
     "veltrix: the head's settings file {path} was damaged (it holds no line): the head starts "
     "with the settings it was delivered with\n"},
    {"SettingsBlankLines", "head-settings", [] { return std::string("\n\r\n \n"); },
     "veltrix: the head's settings file {path} was damaged (it holds no line): the head starts "
     "with the settings it was delivered with\n"},
    {"SettingsTooLarge", "head-settings",
     [] {
         std::string text;
         while (text.size() <= 70000)
             text += "TH-123456 settings MM 2\n";
         return text;
     },
     "veltrix: the head's settings file {path} was damaged (70008 bytes, more than the 65536 "
     "such a file holds): the head starts with the settings it was delivered with\n"},
    {"FirmwareNoNumber", "head-firmware", [] { return std::string("abc\n"); },
     "veltrix: the head's firmware file {path} was damaged ('abc' is no version number): the "
     "head starts with no version kept from an earlier run\n"},
    {"FirmwareNumberAndMore", "head-firmware", [] { return std::string("124x\n"); },
     "veltrix: the head's firmware file {path} was damaged ('124x' is no version number): the "
     "head starts with no version kept from an earlier run\n"},
    {"ClockNoNumber", "rtc-offset", [] { return std::string("12abc\n"); },
     "veltrix: the clock file {path} was damaged ('12abc' is not a number of milliseconds): the "
     "clock starts from the machine's time\n"},
};

class DamagedFile : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedFile, IsNamedWithWhatTheMeterDidInstead) {
    const Damaged& c = GetParam();
    expectAStartThatSays(
        c.file, [&](const fs::path& file) { std::ofstream(file, std::ios::binary) << c.content(); },
        *c.line != '\0' ? c.line : " {path} was damaged (");
}

INSTANTIATE_TEST_SUITE_P(KeptFilesProgram, DamagedFile, testing::ValuesIn(damagedFiles),
                         [](const testing::TestParamInfo<Damaged>& info) {
                             return std::string(info.param.name);
                         });

// The year the machine's clock is in now.
int machineYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// A kept clock offset that puts the clock outside the years the meter sets it to (2000 to 2070)
// was not written by the meter: the clock starts from the machine's time, and says so.
TEST(KeptFilesProgram, AClockOffsetOutsideTheYearsTheMeterSetsIsDropped) {
    const std::int64_t dayMs = 86400000;
    const int year = machineYear();
    struct Case {
        int offsetYears;
        int shownYear;
    };
    for (const Case c : {Case{1990 - year, 1990}, Case{2090 - year, 2090}}) {
        SCOPED_TRACE(c.shownYear);
        testsupport::TempDir dir;
        const fs::path run = dir.path() / "run";
        fs::create_directory(run);
        // A day into the year, so that the machine's day of the year moves nothing across.
        const std::int64_t offset = static_cast<std::int64_t>(c.offsetYears) * 36525 * dayMs / 100;
        std::ofstream(run / "rtc-offset") << offset << "\n";
        ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", run.string(),
                                            "--hardware-type", "2"});
        ASSERT_TRUE(meter.waitForOutput("Thread 'PC' (0x", 60s)) << meter.output();
        EXPECT_TRUE(meter.waitForOutput("veltrix: the clock file " + (run / "rtc-offset").string() +
                                            " was damaged (it puts the clock in " +
                                            std::to_string(c.shownYear) +
                                            ", outside 2000 to 2070): the clock starts from the "
                                            "machine's time\n",
                                        5s))
            << meter.output();
        auto host = testsupport::HostClient::connectSocket(run / "usb");
        ASSERT_TRUE(host);
        ASSERT_TRUE(host->write("$QD\n"));
        const auto reply = host->readLine();
        ASSERT_TRUE(reply);
        EXPECT_NE(reply->find(std::to_string(year)), std::string::npos) << *reply;
        meter.signal(SIGINT);
        EXPECT_EQ(meter.wait(), 0) << meter.output();
    }
}

// A head saves only what its sensor has: a save of the response factor on the photodiode, which
// has none, is refused like the factor itself and writes nothing, so that the next start finds
// nothing to call damaged (an empty file is one: every save writes its lines).
TEST(KeptFilesProgram, ASaveOfWhatTheSensorLacksLeavesNothingToCallDamaged) {
    testsupport::TempDir dir;
    const fs::path run = dir.path() / "run";
    const std::vector<std::string> options = {"--display",   "headless",     "--run-dir", run.string(),
                                              "--hardware-type", "2", "--head", "photodiode"};
    {
        ChildProcess meter(VELTRIX_BINARY, options);
        ASSERT_TRUE(meter.waitForOutput("Head info:", 60s)) << meter.output();
        auto host = testsupport::HostClient::connectSocket(run / "usb");
        ASSERT_TRUE(host);
        for (const char* command : {"$RQ 5000\n", "$HC R\n"}) {
            SCOPED_TRACE(command);
            ASSERT_TRUE(host->write(command));
            const auto reply = host->readLine();
            ASSERT_TRUE(reply);
            EXPECT_EQ(*reply, "?NOT SUPPORTED\r\n");
        }
        meter.signal(SIGINT);
        EXPECT_EQ(meter.wait(60s), 0) << meter.output();
    }
    ChildProcess again(VELTRIX_BINARY, options);
    ASSERT_TRUE(again.waitForOutput("Thread 'PC' (0x", 60s)) << again.output();
    again.signal(SIGINT);
    EXPECT_EQ(again.wait(60s), 0) << again.output();
    EXPECT_EQ(again.output().find("head-settings"), std::string::npos) << again.output().substr(0, 4000);
}

}  // namespace
