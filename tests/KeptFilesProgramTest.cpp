// The files the meter keeps in its run folder (its EEPROM image, its clock, the simulated head's
// settings and firmware version) as a user may leave them: replaced by a folder, a pipe or a link,
// or with contents the meter never wrote. The meter starts whatever it finds, and names every
// file it could not take back, with what it did instead, on standard output.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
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

// A meter on `run` whose host link is up, asked `commands` on its USB port one after the other:
// the replies without their line ends, and the meter's output once it stopped with Ctrl-C (with
// status 0).
struct Asked {
    std::vector<std::string> replies;
    std::string output;
};

Asked askAStartedMeter(const fs::path& run, const std::vector<std::string>& commands) {
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", run.string(),
                                        "--hardware-type", "2"});
    Asked asked;
    EXPECT_TRUE(meter.waitForOutput("Thread 'PC' (0x", 60s)) << meter.output();
    auto host = testsupport::HostClient::connectSocket(run / "usb");
    EXPECT_TRUE(host);
    for (const std::string& command : commands) {
        if (!host || !host->write(command + "\n")) break;
        std::string reply = host->readLine(10s).value_or("<no reply>\n");
        reply.pop_back();
        asked.replies.push_back(reply);
    }
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(60s), std::optional<int>(0)) << meter.output();
    asked.output = meter.output();
    return asked;
}

// A kept clock offset that puts the clock before the years the meter sets it to (2000 to 2070)
// was not written by the meter: the clock starts from the machine's time, and says so.
TEST(KeptFilesProgram, AClockOffsetOutsideTheYearsTheMeterSetsIsDropped) {
    const std::int64_t dayMs = 86400000;
    const int year = machineYear();
    testsupport::TempDir dir;
    const fs::path run = dir.path() / "run";
    fs::create_directory(run);
    // A day into the year, so that the machine's day of the year moves nothing across.
    const std::int64_t offset = static_cast<std::int64_t>(1990 - year) * 36525 * dayMs / 100;
    std::ofstream(run / "rtc-offset") << offset << "\n";
    const Asked asked = askAStartedMeter(run, {"$QD"});
    EXPECT_NE(asked.output.find("veltrix: the clock file " + (run / "rtc-offset").string() +
                                " was damaged (it puts the clock in 1990, outside 2000 to 2070): "
                                "the clock starts from the machine's time\n"),
              std::string::npos)
        << asked.output;
    ASSERT_EQ(asked.replies.size(), 1u);
    EXPECT_NE(asked.replies[0].find(std::to_string(year)), std::string::npos) << asked.replies[0];
}

// Milliseconds since 1970 of a UTC date and time.
std::int64_t utcMs(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&time)) * 1000;
}

std::int64_t utcNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The clock never reads a date the host and the date editor could not set again: one that runs
// past the last second of 2070, while the meter runs or while it is off, stands there, and the
// next start takes the meter's own clock file back without a word.
TEST(KeptFilesProgram, AClockThatRunsPastTheLastYearStandsAtItsLastSecond) {
    struct Case {
        const char* name;
        // Where the clock stands when the file is written.
        std::int64_t clockMs;
    };
    const Case cases[] = {
        {"two seconds before the end", utcMs(2070, 12, 31, 23, 59, 58)},
        {"twenty years past the end", utcMs(2090, 6, 1, 12, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path run = dir.path() / "run";
        fs::create_directory(run);
        std::ofstream(run / "rtc-offset") << c.clockMs - utcNowMs() << "\n";
        std::this_thread::sleep_for(3s);
        const std::vector<std::string> ends = {"*12/31/2070", "*23:59"};
        for (int start = 0; start < 2; ++start) {
            const Asked asked = askAStartedMeter(run, {"$QD", "$QT"});
            EXPECT_EQ(asked.replies, ends) << "start " << start;
            EXPECT_EQ(asked.output.find("the clock file"), std::string::npos) << asked.output;
        }
    }
}

// The time zone the meter is started in, for the life of the scope (the test's own is kept).
class StartedInTimeZone {
public:
    explicit StartedInTimeZone(const char* zone) {
        if (const char* was = std::getenv("TZ")) m_was = was;
        ::setenv("TZ", zone, 1);
    }
    ~StartedInTimeZone() {
        if (m_was) {
            ::setenv("TZ", m_was->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }
    StartedInTimeZone(const StartedInTimeZone&) = delete;
    StartedInTimeZone& operator=(const StartedInTimeZone&) = delete;

private:
    std::optional<std::string> m_was;
};

// The meter's clock is its own: set under one time zone of the machine, it reads the same when
// the meter starts again under another (nine hours ahead, with no daylight-saving time).
TEST(KeptFilesProgram, AClockSetUnderOneTimeZoneReadsTheSameUnderAnother) {
    testsupport::TempDir dir;
    const fs::path run = dir.path() / "run";
    {
        const StartedInTimeZone utc("UTC");
        const Asked set = askAStartedMeter(run, {"$CD 06/15/2031", "$CT 12:00"});
        EXPECT_EQ(set.replies, (std::vector<std::string>{"*", "*"}));
    }
    const StartedInTimeZone tokyo("JST-9");
    const Asked read = askAStartedMeter(run, {"$QD", "$QT"});
    ASSERT_EQ(read.replies.size(), 2u);
    EXPECT_EQ(read.replies[0], "*06/15/2031");
    // A minute may turn between the setting and the reading.
    EXPECT_TRUE(read.replies[1] == "*12:00" || read.replies[1] == "*12:01") << read.replies[1];
}

// A clock that stands at the end of its years has no time of day to keep: a host that sets the
// date and then the time there reads what it set, whatever the machine's zone, and not the next
// day (the date set with the standing clock's last instant would turn to the next day at once).
TEST(KeptFilesProgram, ADateAndTimeSetOnAClockStandingAtItsEndReadAsSet) {
    const char* zones[] = {"UTC0", "JST-9", "<-12>12", "<+01>-1<+02>-2,M3.5.0,M10.5.0/3"};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        testsupport::TempDir dir;
        const fs::path run = dir.path() / "run";
        fs::create_directory(run);
        std::ofstream(run / "rtc-offset") << utcMs(2075, 1, 1, 0, 0, 0) - utcNowMs() << "\n";
        const StartedInTimeZone machine(zone);
        const Asked asked = askAStartedMeter(run, {"$QD", "$CD 08/07/2021", "$CT 13:11", "$QD", "$QT"});
        ASSERT_EQ(asked.replies.size(), 5u) << asked.output;
        const std::vector<std::string> set(asked.replies.begin(), asked.replies.begin() + 4);
        EXPECT_EQ(set, (std::vector<std::string>{"*12/31/2070", "*", "*", "*08/07/2021"}));
        // A minute may turn between the setting and the reading.
        EXPECT_TRUE(asked.replies[4] == "*13:11" || asked.replies[4] == "*13:12") << asked.replies[4];
    }
}

// What the meter was writing whole when it was killed (the new content beside each kept file) is
// swept at the next start; the files keep what they held.
TEST(KeptFilesProgram, NewContentAKillLeftBesideAKeptFileIsSweptAtTheStart) {
    testsupport::TempDir dir;
    const fs::path run = dir.path() / "run";
    fs::create_directory(run);
    const char* kept[] = {"eeprom.bin", "rtc-offset", "head-settings", "head-firmware"};
    for (const char* name : kept) {
        std::ofstream(run / (std::string(name) + ".tmp")) << "cut sh";
    }
    std::ofstream(run / "rtc-offset") << "0\n";
    std::ofstream(run / "head-firmware") << "123\n";
    const Started started = startAndStop(run);
    EXPECT_TRUE(started.running) << started.output;
    for (const char* name : kept) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(run / (std::string(name) + ".tmp")))) << name;
    }
    EXPECT_EQ(started.output.find("was damaged"), std::string::npos) << started.output;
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
