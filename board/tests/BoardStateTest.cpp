#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "board/BoardState.h"
#include "board/Bsp.h"
#include "board/Keypad.h"
#include "board/RunFolder.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Utf8.h"
#include "platform/user/KeyInput.h"
#include "platform/user/Windows.h"
#include "testsupport/TempDir.h"

namespace {

using board::BoardState;
using board::PowerRequest;

TEST(Board, EepromStartsBlankAndKeepsBytesAcrossARestart) {
    testsupport::TempDir dir;
    {
        BoardState board(dir.path());
        BYTE value = 0;
        ASSERT_TRUE(BSP_ReadEEByte(100, &value));
        EXPECT_EQ(value, 0xFF);
        ASSERT_TRUE(BSP_WriteEEByte(100, 0x12));
        ASSERT_TRUE(BSP_WriteEEByte(2047, 0x34));
        EXPECT_FALSE(BSP_WriteEEByte(2048, 0x56));
    }
    BoardState restarted(dir.path());
    BYTE value = 0;
    BSP_ReadEEByte(100, &value);
    EXPECT_EQ(value, 0x12);
    BSP_ReadEEByte(2047, &value);
    EXPECT_EQ(value, 0x34);
    BSP_ReadEEByte(101, &value);
    EXPECT_EQ(value, 0xFF);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "eeprom.bin"), 2048u);
}

// A run folder without an image gets a blank one; an image that is there but empty was damaged
// outside the program, as one of any other wrong size.
TEST(Board, AnEmptyEepromImageIsDamagedWhileAMissingOneIsNew) {
    {
        testsupport::TempDir dir;
        BoardState board(dir.path());
        EXPECT_FALSE(board.damagedEepromSize());
    }
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "eeprom.bin", std::ios::binary).close();
    BoardState board(dir.path());
    EXPECT_EQ(board.damagedEepromSize(), std::optional<std::uintmax_t>(0));
    BYTE value = 0;
    ASSERT_TRUE(BSP_ReadEEByte(0, &value));
    EXPECT_EQ(value, 0xFF);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "eeprom.bin"), 2048u);
}

TEST(Board, AStuckEepromCellTakesWritesButKeepsItsByteUntilReleased) {
    testsupport::TempDir dir;
    BoardState board(dir.path());
    ASSERT_TRUE(BSP_WriteEEByte(10, 0x11));
    board.setEepromCellStuck(10, true);
    EXPECT_TRUE(BSP_WriteEEByte(10, 0x22));
    EXPECT_TRUE(BSP_WriteEEByte(11, 0x33));
    BYTE value = 0;
    BSP_ReadEEByte(10, &value);
    EXPECT_EQ(value, 0x11);
    BSP_ReadEEByte(11, &value);
    EXPECT_EQ(value, 0x33);
    board.setEepromCellStuck(10, false);
    ASSERT_TRUE(BSP_WriteEEByte(10, 0x44));
    BSP_ReadEEByte(10, &value);
    EXPECT_EQ(value, 0x44);
}

TEST(Board, CallsFailWithoutAnInstalledBoard) {
    ASSERT_EQ(BoardState::installed(), nullptr);
    BYTE value = 0;
    EXPECT_FALSE(BSP_ReadEEByte(0, &value));
    EXPECT_EQ(value, 0xFF);
    EXPECT_FALSE(BSP_AnalogModulePowerEnable(TRUE));
    EXPECT_EQ(BSP_ReadKeys(), 0u);
}

TEST(Board, BatteryRecordHasTheFieldsAtTheirOffsets) {
    testsupport::TempDir dir;
    BoardState board(dir.path());
    board.setBattery(3650, 0, true);
    BSP_EnableCharger(1);
    BSP_BATT_INFO info{};
    ASSERT_TRUE(BSP_GetBattInfo(&info));
    const auto* bytes = reinterpret_cast<const BYTE*>(&info);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 1);
    INT32 battery = 0;
    INT32 external = -1;
    std::memcpy(&battery, bytes + 4, 4);
    std::memcpy(&external, bytes + 12, 4);
    EXPECT_EQ(battery, 3650);
    EXPECT_EQ(external, 0);
}

TEST(Board, HeadPowerChangesReachTheObservers) {
    testsupport::TempDir dir;
    BoardState board(dir.path());
    std::vector<bool> seen;
    board.onHeadPowerChanged([&](bool on) { seen.push_back(on); });
    BSP_AnalogModulePowerEnable(TRUE);
    BSP_AnalogModulePowerEnable(TRUE);
    BSP_AnalogModulePowerEnable(FALSE);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(board.headPowered());
}

TEST(Board, PowerRequestsGoToTheProgramsHandler) {
    testsupport::TempDir dir;
    BoardState board(dir.path());
    std::vector<PowerRequest> requests;
    board.onPowerRequest([&](PowerRequest r) { requests.push_back(r); });
    BSP_ShutDownDevice();
    BSP_ResetSoftware();
    EXPECT_EQ(requests, (std::vector<PowerRequest>{PowerRequest::shutDown, PowerRequest::reset}));
}

TEST(Board, AnInputPinReadsWhatTheOutsideDrivesNotWhatTheProgramWrites) {
    testsupport::TempDir dir;
    BoardState board(dir.path());
    board.setGpioInput(40, true);
    board.setGpio(40, true);
    ASSERT_TRUE(BSP_SetGpioLevel(40, FALSE));
    BOOL level = FALSE;
    BSP_GetGpioLevel(40, &level);
    EXPECT_TRUE(level);
    board.setGpioInput(40, false);
    BSP_SetGpioLevel(40, FALSE);
    BSP_GetGpioLevel(40, &level);
    EXPECT_FALSE(level);
}

TEST(Board, PinsChannelsKeysAndVersions) {
    testsupport::TempDir dir;
    BoardState board(dir.path());
    BSP_SetGpioLevel(3 * 32 + 5, TRUE);
    BOOL level = FALSE;
    BSP_GetGpioLevel(101, &level);
    EXPECT_TRUE(level);
    BSP_GetGpioLevel(100, &level);
    EXPECT_FALSE(level);
    board.setAnalog(9, 1234, 567);
    DWORD raw = 0;
    DWORD value = 0;
    BSP_GetAnalogVal(9, &raw, &value);
    EXPECT_EQ(raw, 1234u);
    EXPECT_EQ(value, 567u);
    board.setKeys(1u << 9);
    EXPECT_EQ(BSP_ReadKeys(), 0x200u);
    BSP_SetBacklightPower(120);
    EXPECT_EQ(board.backlight(), 120u);
    board.setHardwareVersion(7);
    EXPECT_EQ(BSP_GetHardwareVersion(), 7);
    DWORD major = 0;
    DWORD minor = 0;
    EXPECT_TRUE(BSP_GetBSPVersion(&major, &minor));
    EXPECT_GT(major * 100 + minor, 0u);
}

TEST(Board, ClockSetBySetSystemTimeSurvivesARestart) {
    testsupport::TempDir dir;
    platform::kernel::ManualClockScope clock;
    {
        BoardState board(dir.path());
        SYSTEMTIME time{};
        time.wYear = 2021;
        time.wMonth = 6;
        time.wDay = 15;
        time.wHour = 8;
        ASSERT_TRUE(SetSystemTime(&time));
    }
    platform::kernel::setClockOffsetMs(0);
    BoardState restarted(dir.path());
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2021);
    EXPECT_EQ(now.wMonth, 6);
    EXPECT_EQ(now.wDay, 15);
    EXPECT_EQ(now.wHour, 8);
    platform::kernel::setClockOffsetMs(0);
}

// The machine's time zone, set for the life of the scope (the test's own is set back).
class MachineTimeZone {
public:
    explicit MachineTimeZone(const char* zone) {
        if (const char* was = std::getenv("TZ")) m_was = was;
        set(zone);
    }
    ~MachineTimeZone() {
        if (m_was) {
            set(m_was->c_str());
        } else {
            ::unsetenv("TZ");
            ::tzset();
        }
    }
    MachineTimeZone(const MachineTimeZone&) = delete;
    MachineTimeZone& operator=(const MachineTimeZone&) = delete;

    void set(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

private:
    std::optional<std::string> m_was;
};

std::int64_t localNowMs() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::int64_t ms = 0;
    platform::kernel::msFromSystemTime(now, ms);
    return ms;
}

// The board's clock is its own: a change of the machine's local time (another time zone, the
// change to or from daylight-saving time) leaves it where it was, whether it was set or started
// from the machine's time.
TEST(Board, TheClockKeepsItsTimeWhenTheMachinesLocalTimeMoves) {
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set ? "set" : "from the machine's time");
        MachineTimeZone zone("UTC");
        testsupport::TempDir dir;
        BoardState board(dir.path());
        const SYSTEMTIME noon{2031, 6, 0, 15, 12, 0, 0, 0};
        if (set) {
            ASSERT_TRUE(SetSystemTime(&noon));
        }
        const std::int64_t before = localNowMs();
        zone.set("JST-9");
        EXPECT_LT(std::abs(localNowMs() - before), 60000) << "moved with the machine's zone";
        zone.set("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_LT(std::abs(localNowMs() - before), 60000) << "moved with the machine's zone";
    }
    platform::kernel::setClockOffsetMs(0);
}

// The clock stands at the last instant of 2070 once it gets there, and a host or a key that sets
// it again lets it run from there.
TEST(Board, TheClockStandsAtTheLastInstantOfItsYears) {
    testsupport::TempDir dir;
    platform::kernel::ManualClockScope clock;
    BoardState board(dir.path());
    // Year, month, day of the week, day, hour, minute, second, millisecond.
    const SYSTEMTIME nearTheEnd{2070, 12, 0, 31, 23, 59, 58, 0};
    ASSERT_TRUE(SetSystemTime(&nearTheEnd));
    clock.advance(3600000);
    const auto fields = [](const SYSTEMTIME& t) {
        return std::vector<int>{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    };
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(fields(now), (std::vector<int>{2070, 12, 31, 23, 59, 59, 999}));
    const SYSTEMTIME setAgain{2070, 12, 0, 31, 10, 0, 0, 0};
    ASSERT_TRUE(SetSystemTime(&setAgain));
    clock.advance(60000);
    GetLocalTime(&now);
    EXPECT_EQ(fields(now), (std::vector<int>{2070, 12, 31, 10, 1, 0, 0}));
    platform::kernel::setClockOffsetMs(0);
}

// The offset that puts the clock `years` from the machine's time now.
std::int64_t offsetOfYears(int years) {
    return static_cast<std::int64_t>(years) * 36525 * 86400000 / 100;
}

// The year of the machine's UTC now, as the board's clock reads it without an offset.
int machineYear() {
    platform::kernel::setClockOffsetMs(0);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wYear;
}

// Without a usable clock file the clock starts from the machine's local time: an offset of the
// machine's time zone from UTC.
TEST(Board, AClockFileWithoutAUsableOffsetStartsTheClockFromTheMachinesTime) {
    const std::int64_t limit = platform::kernel::clockOffsetLimitMs;
    const std::int64_t machine = platform::kernel::machineTimeOffsetMs();
    const int year = machineYear();
    struct Case {
        std::string content;
        std::int64_t offset;
        std::string said;  // empty when nothing is said
    } cases[] = {
        {"3600000\n", 3600000, ""},
        {std::to_string(offsetOfYears(2069 - year)) + "\n", offsetOfYears(2069 - year), ""},
        {std::to_string(offsetOfYears(2001 - year)) + "\n", offsetOfYears(2001 - year), ""},
        {std::to_string(offsetOfYears(1990 - year)) + "\n", machine,
         "(it puts the clock in 1990, outside 2000 to 2070)"},
        // Run past the last year the clock is set to: the meter's own, standing at the end.
        {std::to_string(offsetOfYears(2090 - year)) + "\n", offsetOfYears(2090 - year), ""},
        {std::to_string(-limit) + "\n", machine, "outside 2000 to 2070"},
        {"9223372036854775807\n", machine, "(9223372036854775807 ms is beyond 100 years)"},
        {std::to_string(limit + 1), machine, "ms is beyond 100 years"},
        {"99999999999999999999999\n", machine,
         "('99999999999999999999999' is not a number of milliseconds)"},
        {"12abc\n", machine, "('12abc' is not a number of milliseconds)"},
        {"", machine, "('' is not a number of milliseconds)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        testsupport::TempDir dir;
        std::ofstream(dir.path() / "rtc-offset") << c.content;
        platform::kernel::setClockOffsetMs(12345);
        BoardState board(dir.path());
        EXPECT_EQ(platform::kernel::clockOffsetMs(), c.offset);
        if (c.said.empty()) {
            EXPECT_TRUE(board.damageLines().empty());
            continue;
        }
        ASSERT_EQ(board.damageLines().size(), 1u);
        const std::string& line = board.damageLines().front();
        EXPECT_EQ(
            line.rfind("the clock file " + (dir.path() / "rtc-offset").string() + " was damaged (",
                       0),
            0u)
            << line;
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("): the clock starts from the machine's time")) << line;
    }
    platform::kernel::setClockOffsetMs(0);
}

// The run folder removed while the meter runs: the board still writes into the image it holds
// open, which goes with the folder, so the first such change says that it is not kept; the clock,
// which has no file to go to, says so too.
TEST(Board, AChangeAfterTheRunFolderWasRemovedIsSaidToBeLost) {
    testsupport::TempDir parent;
    const std::filesystem::path run = parent.path() / "run";
    BoardState board(run);
    platform::kernel::DebugCapture debug;
    ASSERT_TRUE(BSP_WriteEEByte(7, 0x01));
    EXPECT_EQ(debug.text(), L"");

    std::filesystem::remove_all(run);
    BSP_WriteEEByte(8, 0x02);
    BSP_WriteEEByte(9, 0x03);
    const std::wstring said = L"eeprom.bin: the EEPROM image was removed from " +
                              run.wstring() + L"; settings changed from now on are not kept";
    EXPECT_TRUE(debug.contains(said)) << platform::kernel::toUtf8(debug.text());
    EXPECT_EQ(debug.text().find(said), debug.text().rfind(said)) << "said once";

    platform::kernel::ManualClockScope clock;
    SYSTEMTIME time{};
    time.wYear = 2031;
    time.wMonth = 3;
    time.wDay = 5;
    ASSERT_TRUE(SetSystemTime(&time));
    EXPECT_TRUE(debug.contains(L"rtc-offset: the clock cannot be kept in " + run.wstring()))
        << platform::kernel::toUtf8(debug.text());
    platform::kernel::setClockOffsetMs(0);
}

// An EEPROM image the board cannot use (a folder, a pipe in its place) leaves the board on blank
// cells in memory, which take writes and keep none, and says so.
TEST(Board, AnEepromFileItCannotUseLeavesBlankCellsInMemoryAndIsReported) {
    testsupport::TempDir dir;
    const auto image = dir.path() / "eeprom.bin";
    std::filesystem::create_directory(image);
    {
        BoardState board(dir.path());
        EXPECT_EQ(BoardState::installed(), &board);
        EXPECT_EQ(board.damageLines(),
                  std::vector<std::string>{
                      "the EEPROM image " + image.string() +
                      " cannot be read (Is a directory): the meter starts on a blank EEPROM "
                      "and keeps no change"});
        BYTE value = 0;
        ASSERT_TRUE(BSP_ReadEEByte(8, &value));
        EXPECT_EQ(value, 0xFF);
        EXPECT_TRUE(BSP_WriteEEByte(8, 0x02));
        ASSERT_TRUE(BSP_ReadEEByte(8, &value));
        EXPECT_EQ(value, 0x02);
    }
    EXPECT_TRUE(std::filesystem::is_directory(image));
    EXPECT_TRUE(std::filesystem::is_empty(image));
}

TEST(RunFolder, IsHeldByOneProgramAtATime) {
    testsupport::TempDir dir;
    const auto path = dir.path() / "a" / "run";
    std::string error;
    auto held = board::RunFolder::open(path, error);
    ASSERT_TRUE(held) << error;
    std::ifstream lock(path / "veltrix.lock");
    std::string pid;
    lock >> pid;
    EXPECT_EQ(pid, std::to_string(getpid()));
    // The lock belongs to the open file, so a second open in this process is refused as another
    // program's would be.
    EXPECT_FALSE(board::RunFolder::open(path, error));
    EXPECT_EQ(error, "run folder " + path.string() + " is in use by process " + pid);
    held.reset();
    EXPECT_FALSE(std::filesystem::exists(path / "veltrix.lock"));
    EXPECT_TRUE(board::RunFolder::open(path, error)) << error;
}

TEST(RunFolder, AFolderItMakesIsTheUsersAloneAndAnExistingOneKeepsItsMode) {
    testsupport::TempDir dir;
    std::string error;
    auto made = board::RunFolder::open(dir.path() / "run", error);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(std::filesystem::status(dir.path() / "run").permissions(),
              std::filesystem::perms::owner_all);
    std::filesystem::create_directory(dir.path() / "shared");
    std::filesystem::permissions(dir.path() / "shared", std::filesystem::perms(0755));
    auto existing = board::RunFolder::open(dir.path() / "shared", error);
    ASSERT_TRUE(existing) << error;
    EXPECT_EQ(std::filesystem::status(dir.path() / "shared").permissions(),
              std::filesystem::perms(0755));
}

TEST(RunFolder, AFileInItsPlaceIsRefused) {
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    std::string error;
    for (const auto& path : {dir.path() / "file", dir.path() / "file" / "run"}) {
        EXPECT_FALSE(board::RunFolder::open(path, error));
        EXPECT_EQ(error, "cannot use run folder " + path.string() + ": Not a directory");
    }
}

// The key word shows each key while it is down, whatever pressed it: here the same SendInput the
// host's key press and a key script use.
TEST(Board, TheKeyWordShowsEachKeyWhileItIsDown) {
    testsupport::TempDir dir;
    board::BoardState board(dir.path());
    for (std::size_t key = 0; key < board::keypadVirtualKeys.size(); ++key) {
        SCOPED_TRACE(key);
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = board::keypadVirtualKeys[key];
        SendInput(1, &input, sizeof input);
        EXPECT_EQ(BSP_ReadKeys(), DWORD{1} << key);
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(1, &input, sizeof input);
        EXPECT_EQ(BSP_ReadKeys(), 0u);
    }
}

}  // namespace
