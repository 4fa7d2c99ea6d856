// The commands the meter answers at once from its identity, clock, battery, board and parameter
// store, and those that reset, restart or switch off the meter or its head, through the real ports.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "board/Bsp.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/PowerStatus.h"
#include "meter/hostlink/tests/HostCommandRig.h"
#include "platform/kernel/Clock.h"

namespace {

using Calls = std::vector<std::string>;
constexpr std::uint32_t usb = PcPort::usb;
constexpr std::uint32_t rs232 = PcPort::rs232;

// The version and identity replies are built from the stored type, number and name at the time of
// asking, so changing the type between rows is enough.
TEST(InstrumentCommands, IdentityFollowsTheInstrumentType) {
    HostCommandRig rig;
    ParameterStore::setInt(ParameterId::serialNumber, 4711, false);
    ParameterStore::setString(ParameterId::instrumentName, L"Veltrix");
    struct Case {
        int type;
        const char* ve;
        const char* vf;
        const char* ii;
    };
    // Of these types only 3 changes the letters of the version, and only 0 changes the first word
    // of "$II". An argument after "$VE" is ignored.
    const Case cases[] = {
        {2, "*VX1.41", "*VX1.41.00", "*VLTX 4711 Veltrix"},
        {3, "*KQ1.41", "*KQ1.41.00", "*VLTX 4711 Veltrix"},
        {7, "*VX1.41", "*VX1.41.00", "*VLTX 4711 Veltrix"},
        {0, "*VX1.41", "*VX1.41.00", "*XXXX 4711 Veltrix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ParameterStore::setInt(ParameterId::hardwareType, c.type, false);
        EXPECT_EQ(rig.ask(usb, "$VE"), c.ve);
        EXPECT_EQ(rig.ask(rs232, "$VE 7"), c.ve);
        EXPECT_EQ(rig.ask(usb, "$VF"), c.vf);
        EXPECT_EQ(rig.ask(rs232, "$II"), c.ii);
    }
}

// The minor board version is padded to two digits, so 2 and 5 read "2.05". "$HW 1" comes from the
// board and "$HW 2" from the parameter store.
TEST(InstrumentCommands, BoardVersionsAndTheStoredRevision) {
    HostCommandRig rig;
    rig.board().setBspVersion(2, 5);
    rig.board().setHardwareVersion(7);
    ParameterStore::setInt(ParameterId::pcbRevision, 12, false);
    EXPECT_EQ(rig.ask(usb, "$VB"), "*2.05");
    EXPECT_EQ(rig.ask(rs232, "$HW 1"), "*7");
    EXPECT_EQ(rig.ask(rs232, "$HW 2"), "*12");
}

// A serial number is taken only where the store keeps it: 0, or 5000 to 9000000, which its load
// reads back as stored. Any other is refused and the EEPROM keeps what it held.
TEST(InstrumentCommands, TheSerialNumberIsWrittenToTheEepromOnlyWhereItIsKept) {
    HostCommandRig rig;
    ParameterStore::setInt(ParameterId::hardwareType, 2, false);
    ParameterStore::setString(ParameterId::instrumentName, L"Veltrix");
    // Opens the file afresh at each call, so it sees what the last command really wrote and not a
    // value held in memory.
    const auto eepromSerial = [&] {
        std::ifstream file(rig.runDir() / "eeprom.bin", std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
        // The number lies in the first four bytes, lowest first: 5000 is 0x1388, stored as 88 13
        // 00 00. The top byte is widened to unsigned before the shift so that it cannot run into a
        // sign bit. A file that is too short gives -1, which no row expects.
        return bytes.size() < 4 ? -1L : static_cast<long>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                       static_cast<unsigned long>(bytes[3]) << 24);
    };
    // The order of the rows matters: the refused ones expect the 5000 written by the second row to
    // be still there. 4999 and 9000001 lie just outside the limits, and the two largest are the
    // top of the 32-bit range.
    const struct {
        const char* command;
        const char* reply;
        long stored;
    } cases[] = {
        {"$WS 9000000", "*", 9000000},          {"$WS 5000", "*", 5000},
        {"$WS 777", "?PARAM ERROR", 5000},      {"$WS 4999", "?PARAM ERROR", 5000},
        {"$WS 9000001", "?PARAM ERROR", 5000},  {"$WS 4294967294", "?PARAM ERROR", 5000},
        {"$WS 4294967295", "?PARAM ERROR", 5000}, {"$WS 0", "*", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(rig.ask(usb, c.command), c.reply);
        EXPECT_EQ(eepromSerial(), c.stored);
        EXPECT_EQ(rig.ask(usb, "$II"), "*VLTX " + std::to_string(c.stored) + " Veltrix");
    }
}

// Asking for the event text also uses it up, so the second "$GE" answers with nothing after the
// star. "$DE" only tells whether the mediator has a folder, not which one.
TEST(InstrumentCommands, PlainAnswersAndTheMediatorsFigures) {
    HostCommandRig rig;
    auto& mediator = rig.mediator();
    mediator.battery = 3712;
    mediator.eventText = "SENSOR CHANGED";
    mediator.folder = L"\\Removable Disk\\Log Files";
    EXPECT_EQ(rig.ask(usb, "$HP"), "*");
    EXPECT_EQ(rig.ask(usb, "$AE whatever"), "*1");
    EXPECT_EQ(rig.ask(usb, "$BV"), "*3712");
    EXPECT_EQ(rig.ask(rs232, "$GE"), "*SENSOR CHANGED");
    EXPECT_EQ(rig.ask(rs232, "$GE"), "*");
    EXPECT_EQ(rig.ask(usb, "$DE"), "*1");
    mediator.folder.clear();
    EXPECT_EQ(rig.ask(usb, "$DE"), "*0");
}

TEST(InstrumentCommands, BatteryStatusNeverSaysNoBattery) {
    HostCommandRig rig;
    // No battery and an unknown status both read as 0, so a host cannot tell them apart from this
    // reply.
    const std::pair<std::int32_t, const char*> cases[] = {{powerNoBattery, "*0"},
                                                          {batteryLevel4, "*4"},
                                                          {externalPowerCharging, "*7"},
                                                          {powerStatusUnknown, "*0"}};
    for (const auto& [status, answer] : cases) {
        rig.mediator().levelIndex = status;
        EXPECT_EQ(rig.ask(usb, "$BS"), answer) << status;
    }
}

// The reply to a bare "$RC" is 1 when the charger is disabled, the same sense as the argument that
// sets it.
TEST(InstrumentCommands, ChargerOneDisablesZeroEnablesAndAloneAsks) {
    HostCommandRig rig;
    auto& mediator = rig.mediator();
    EXPECT_EQ(rig.ask(usb, "$RC"), "*0");
    mediator.chargerDisabled = true;
    EXPECT_EQ(rig.ask(rs232, "$RC"), "*1");
    EXPECT_EQ(rig.ask(usb, "$RC 1"), "*");
    EXPECT_EQ(rig.ask(rs232, "$RC 0"), "*");
    // Neither the two queries nor a permission question is in the list, only the settings.
    EXPECT_EQ(mediator.calls, (Calls{"setChargerDisabled 1", "setChargerDisabled 0"}));
}

TEST(InstrumentCommands, AnalogChannelsArePastTheBoardsFirstEight) {
    HostCommandRig rig;
    // Board channel 3 gets other values than channel 11, so a read that forgot the offset of 8
    // would answer 1 and fail.
    rig.board().setAnalog(3, 1, 2);
    rig.board().setAnalog(11, 1234, 567);
    rig.board().setAnalog(15, 4000, 99);
    EXPECT_EQ(rig.ask(usb, "$AD 3"), "*1234");
    EXPECT_EQ(rig.ask(usb, "$CV 3"), "*567");
    EXPECT_EQ(rig.ask(rs232, "$AD 7"), "*4000");
    EXPECT_EQ(rig.ask(rs232, "$CV 7"), "*99");
    // Channel 7 is board channel 15, the last one a host can name; 8 is refused.
    EXPECT_EQ(rig.ask(rs232, "$AD 8"), "?PARAM ERROR");
}

TEST(InstrumentCommands, PinsAreBankTimes32PlusPinAndWritesAnswerTheLevelReadBack) {
    HostCommandRig rig;
    auto& board = rig.board();
    // Bank 2, pin 5 is the board's pin 69. The write below goes to bank 4, pin 31, which is 159,
    // the last pin of its bank.
    board.setGpio(2 * 32 + 5, true);
    EXPECT_EQ(rig.ask(usb, "$HRPR 2 5"), "*1");
    EXPECT_EQ(rig.ask(usb, "$HRPR 2 4"), "*0");
    EXPECT_EQ(rig.ask(usb, "$HRPW 4 31 1"), "*1");
    EXPECT_TRUE(board.gpio(4 * 32 + 31));
    EXPECT_EQ(rig.ask(rs232, "$HRPW 4 31 0"), "*0");
    EXPECT_FALSE(board.gpio(4 * 32 + 31));
    // An input pin keeps what the outside drives: the host hears that, not what it asked for.
    board.setGpioInput(1 * 32 + 3, true);
    EXPECT_EQ(rig.ask(usb, "$HRPW 1 3 1"), "*0");
}

TEST(InstrumentCommands, ClockQueriesAndSettingsKeepTheOtherHalf) {
    // Declared before the rig so that the rig is built, and later destroyed, while the manual
    // clock is in force.
    platform::kernel::ManualClockScope clock;
    // Moves the clock by 14 hours, 7 minutes and 30 seconds. The time reply shows only hours and
    // minutes, so the seconds are there to be dropped.
    clock.advance((14 * 60 + 7) * 60 * 1000 + 30 * 1000);
    HostCommandRig rig;
    EXPECT_EQ(rig.ask(usb, "$QD"), "*03/05/2013");
    EXPECT_EQ(rig.ask(usb, "$QT"), "*14:07");
    // Setting the time must leave the date as it was, and setting the date further down must leave
    // the time.
    EXPECT_EQ(rig.ask(usb, "$CT 09:30"), "*");
    EXPECT_EQ(rig.ask(rs232, "$QT"), "*09:30");
    EXPECT_EQ(rig.ask(rs232, "$QD"), "*03/05/2013");
    // Dates are month, day, year, and this one exists only because 2020 is a leap year.
    EXPECT_EQ(rig.ask(rs232, "$CD 02/29/2020"), "*");
    EXPECT_EQ(rig.ask(usb, "$QD"), "*02/29/2020");
    EXPECT_EQ(rig.ask(usb, "$QT"), "*09:30");
    EXPECT_EQ(rig.ask(usb, "$CT 24:00"), "?PARAM ERROR");
}

// Without a number the application restarts, 1 restarts the head and 2 resets the board. Only the
// last goes to the board, so the request list stays empty until then.
TEST(InstrumentCommands, ResetRestartsAnswerFirst) {
    HostCommandRig rig;
    std::vector<board::PowerRequest> requests;
    rig.board().onPowerRequest([&](board::PowerRequest request) { requests.push_back(request); });
    EXPECT_EQ(rig.ask(usb, "$RE"), "*");
    EXPECT_EQ(rig.ask(rs232, "$RE 1"), "*");
    EXPECT_EQ(rig.mediator().calls, (Calls{"restartApplication", "restartHead"}));
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(rig.ask(usb, "$RE 2"), "*");
    EXPECT_EQ(requests, std::vector<board::PowerRequest>{board::PowerRequest::reset});
}

// The first command would be due at 1000 ms. The second comes at 600 and moves that to 1600, so
// nothing may happen at 1599.
TEST(InstrumentCommands, ShutdownWaitsItsDelayAndASecondOneStartsItAgain) {
    platform::kernel::ManualClockScope clock;
    HostCommandRig rig;
    std::vector<board::PowerRequest> requests;
    rig.board().onPowerRequest([&](board::PowerRequest request) { requests.push_back(request); });
    EXPECT_EQ(rig.ask(usb, "$SD 1000"), "*");
    clock.advance(600);
    EXPECT_EQ(rig.ask(rs232, "$SD 1000"), "*");
    clock.advance(999);
    // Asking also runs the due timers, so a shutdown due too early would show in the check that
    // follows.
    EXPECT_EQ(rig.ask(usb, "$HP"), "*") << "other commands neither stop nor hasten it";
    EXPECT_TRUE(requests.empty());
    clock.advance(1);
    rig.pump();
    EXPECT_EQ(requests, std::vector<board::PowerRequest>{board::PowerRequest::shutDown});
}

TEST(InstrumentCommands, ShutdownAtOnceStillAnswers) {
    platform::kernel::ManualClockScope clock;
    HostCommandRig rig;
    std::vector<board::PowerRequest> requests;
    rig.board().onPowerRequest([&](board::PowerRequest request) { requests.push_back(request); });
    EXPECT_EQ(rig.ask(usb, "$SD 0"), "*");
    // The clock has not moved: a delay of 0 is due at once, but the reply has already been sent.
    rig.pump();
    EXPECT_EQ(requests, std::vector<board::PowerRequest>{board::PowerRequest::shutDown});
}

TEST(InstrumentCommands, HeadPowerCodesAndTheCycleOnTheClock) {
    platform::kernel::ManualClockScope clock;
    HostCommandRig rig;
    // A reference to the mediator's own list, so clearing it here clears the record and later
    // calls show up in it.
    auto& calls = rig.mediator().calls;
    EXPECT_EQ(rig.ask(usb, "$MZ 280"), "*");
    EXPECT_EQ(rig.ask(usb, "$MZ 281"), "*");
    EXPECT_EQ(calls, (Calls{"setHeadPower 0", "setHeadPower 1"}));
    calls.clear();
    // The cycle switches the head off at once and on again 100 ms later.
    EXPECT_EQ(rig.ask(rs232, "$MZ 282"), "*");
    EXPECT_EQ(calls, Calls{"setHeadPower 0"});
    clock.advance(60);
    EXPECT_EQ(rig.ask(rs232, "$MZ 282"), "*") << "a second cycle replaces the pending power-on";
    // The second cycle began at 60 ms, so its power-on is due at 160. At 159 the head is still
    // off, although the first cycle's would have come at 100.
    clock.advance(99);
    rig.pump();
    EXPECT_EQ(calls, (Calls{"setHeadPower 0", "setHeadPower 0"}));
    clock.advance(1);
    rig.pump();
    EXPECT_EQ(calls, (Calls{"setHeadPower 0", "setHeadPower 0", "setHeadPower 1"}));
    clock.advance(1000);
    rig.pump();
    // The power-on happens once; another second brings no further call.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(rig.ask(usb, "$MZ 283"), "?PARAM ERROR");
}

}  // namespace
