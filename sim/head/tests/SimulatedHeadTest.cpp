/*
 * Sends text commands to a simulated measuring head through the fixture and compares the replies
 * and stream blocks with exact text. Replies and blocks open with a marker: '@' while no event
 * waits, '#' once one is pending. After it comes '*' for an accepted command or a reading, and '?'
 * for a refusal. Events stay pending until $GE fetches them, so the order of commands in a test
 * decides which marker its later expectations carry. Readings take a second path: a test sets the
 * values, turns streaming on, produces blocks by hand and then reads them.
 */
#include <gtest/gtest.h>

#include "HeadPort.h"
#include "sim/head/HeadEvents.h"

namespace {

namespace events = sim::head::events;
using sim::head::HeadProfile;
using sim::head::ValueSequence;

// Adds nothing to HeadPort and gives the tests their suite name; the head and the helpers such as
// transact and readBlock come from the base.
class SimulatedHeadTest : public HeadPort {};

TEST_F(SimulatedHeadTest, TheEndOfTheInputEndsTheCommand) {
    // The same reply must come for a line feed, for no ending and for a carriage return with line
    // feed, because the end of the input closes a command as well.
    EXPECT_EQ(transact("$VE\n"), "@*SA1.23\r\n");
    EXPECT_EQ(transact("$VE"), "@*SA1.23\r\n");
    EXPECT_EQ(transact("$VE\r\n"), "@*SA1.23\r\n");
    EXPECT_EQ(transact("VE\n"), "@?NO DOLLAR\r\n");
    EXPECT_EQ(transact(""), "@?NO DOLLAR\r\n");
    EXPECT_EQ(transact("$XYZ\n"), "@?BAD COMMAND\r\n");
    // Commands are exact, but the Quarn keyword is also taken in upper case, as hosts relay it.
    EXPECT_EQ(transact("$Ve\n"), "@?BAD COMMAND\r\n");
    EXPECT_EQ(transact("$BQ\n"), transact("$Bq\n"));
    // Without this check the comparison above would also hold if both spellings were refused.
    EXPECT_NE(transact("$BQ\n"), "@?BAD COMMAND\r\n");
}

TEST_F(SimulatedHeadTest, IdentityReplies) {
    EXPECT_EQ(transact("$HI\n"), "@* TH 123456 Thermo 30A   3\r\n");
    EXPECT_EQ(transact("$II\n"), "@* VX 104233 A\r\n");
    EXPECT_EQ(transact("$HT\n"), "@* NA\r\n");
    EXPECT_EQ(transact("$VH\n"), "@?NOT SUPPORTED\r\n");
    EXPECT_EQ(transact("$AR\n"), "@* -1 AUTO 30W 3W 300mW\r\n");
    // The first number is the mode in use and the rest are the modes on offer: mode 2 is active
    // out of 2, 3 and 14.
    EXPECT_EQ(transact("$MM 0\n"), "@* 2 2 3 14\r\n");
    EXPECT_EQ(transact("$CQ 0\n"), "@* 1.0000 1.0250 0.5 0.1234567890\r\n");
    EXPECT_EQ(transact("$AW\n"), "@* DISCRETE 1 1064 532 10600\r\n");
    EXPECT_EQ(transact("$HRRL\n"), "@* Head rev 2.1|build 77^3\r\n");
}

// In its Energy mode a power head measures joules, and its ranges are energy ranges: the same
// full scales, one selection for both.
TEST_F(SimulatedHeadTest, TheEnergyModeOffersEnergyRanges) {
    // Ranges count from 0 after AUTO, which is -1, so 1 selects 3W. It is chosen once, before the
    // loop, and must survive each mode change there.
    EXPECT_EQ(transact("$WN 1\n"), "@*\r\n");
    const struct {
        const char* mode;
        const char* ranges;
    } cases[] = {
        {"$MM 3\n", "* 1 AUTO 30J 3J 300mJ\r\n"},
        {"$MM 14\n", "* 1 AUTO 30W 3W 300mW\r\n"},
        {"$MM 2\n", "* 1 AUTO 30W 3W 300mW\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        transact(c.mode);
        // The marker is cut off because the set commands before it leave an event pending.
        EXPECT_EQ(transact("$AR\n").substr(1), c.ranges);
    }
}

TEST_F(SimulatedHeadTest, PendingEventsMarkRepliesUntilFetched) {
    // The flags combine as bits: sensorChanged is 1 and settingChanged is 4, which $GE reports as
    // 5.
    head.raiseEvents(events::settingChanged | events::sensorChanged);
    EXPECT_EQ(transact("$II\n").front(), '#');
    // The reply that hands the events over already carries '@', so fetching clears them before the
    // marker is chosen.
    EXPECT_EQ(transact("$GE\n"), "@* 5\r\n");
    EXPECT_EQ(transact("$II\n").front(), '@');
    EXPECT_EQ(transact("$GE\n"), "@* 0\r\n");
}

TEST_F(SimulatedHeadTest, ASetCommandRaisesSettingChangedAfterItsReply) {
    EXPECT_EQ(transact("$ET 3\n"), "@* 3 LOW MED HIGH\r\n");
    // The set command's own reply still had '@'; its event shows from the next reply on.
    EXPECT_EQ(transact("$ET 0\n"), "#* 3 LOW MED HIGH\r\n");
    EXPECT_EQ(transact("$GE\n"), "@* 4\r\n");
    // A query or a refused value changes nothing.
    EXPECT_EQ(transact("$ET 9\n"), "@?BAD PARAMETER\r\n");
    // Mode 1 is not among 2, 3 and 14, yet the reply is an ordinary one that still names mode 2.
    // Unlike $ET 9 there is no error text, so the first number tells whether a switch took place.
    EXPECT_EQ(transact("$MM 1\n"), "@* 2 2 3 14\r\n");
    EXPECT_EQ(head.pendingEvents(), 0u);
}

TEST_F(SimulatedHeadTest, AFilterSwitchAlsoRaisesFilterChanged) {
    head.setProfile(HeadProfile::photodiode());
    EXPECT_EQ(transact("$FQ 2\n"), "@* 2 OUT IN\r\n");
    // The event mask is hexadecimal: C is 12, settingChanged (4) plus filterChanged (8).
    EXPECT_EQ(transact("$GE\n"), "@* C\r\n");
}

TEST_F(SimulatedHeadTest, HotPlugRaisesSensorChangedButPowerDoesNot) {
    BSP_AnalogModulePowerEnable(FALSE);
    BSP_AnalogModulePowerEnable(TRUE);
    EXPECT_EQ(head.pendingEvents(), 0u);
    // plugIn raises the event that setProfile does not; tests that swap heads with setProfile can
    // therefore still expect '@' on the next reply.
    head.plugIn(HeadProfile::photodiode());
    EXPECT_EQ(head.pendingEvents(), events::sensorChanged);
    EXPECT_EQ(transact("$HI\n"), "#* SI 456789 Photo 3mW    0\r\n");
}

TEST_F(SimulatedHeadTest, WithoutPowerEveryCallFailsButTheEventIsHandedOut) {
    head.raiseEvents(events::rangeChanged);
    ASSERT_TRUE(setStreaming(1));
    BSP_AnalogModulePowerEnable(FALSE);
    std::string reply;
    EXPECT_FALSE(tryTransact("$VE\n", reply));
    // The error code must be read straight after the failed call, before another system call can
    // replace it.
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_FALSE(setStreaming(1));
    platform::UniqueHandle<> event(readyEvent());
    EXPECT_NE(event.get(), INVALID_HANDLE_VALUE);
    // The handle is valid but not signalled, although a range event was raised while the head
    // still had power.
    EXPECT_FALSE(ready(event.get()));

    // Power-up forgets streaming and events.
    BSP_AnalogModulePowerEnable(TRUE);
    EXPECT_FALSE(head.streaming());
    // The '@' shows that the range event raised before the power cut is gone.
    EXPECT_EQ(transact("$VE\n"), "@*SA1.23\r\n");
}

TEST_F(SimulatedHeadTest, StreamBlocksCarryReadingsWhileStreaming) {
    head.setValues(ValueSequence::list({{25.0, {}}, {0.0, "Over"}}));
    platform::UniqueHandle<> event(readyEvent());
    // Produced while streaming is off, this block is dropped and takes no value from the list: the
    // first line read below is still 25.0.
    head.produceStreamBlock();
    EXPECT_FALSE(ready(event.get()));
    ASSERT_TRUE(setStreaming(1));
    head.produceStreamBlock();
    head.produceStreamBlock();
    ASSERT_TRUE(ready(event.get()));
    // Two periods that were not read in between arrive as one block with a single marker. The
    // second value has a word, so "Over" is sent and its number 0.0 is not.
    EXPECT_EQ(readBlock(), "@*2.50000E+001\n*Over\n");
    EXPECT_FALSE(ready(event.get()));
    EXPECT_EQ(readBlock(), "");
}

TEST_F(SimulatedHeadTest, ThePhotodiodeHeadStreamsPulsesInTheExposureModes) {
    // Time moves only through advance, which makes the run times below exact.
    platform::kernel::ManualClockScope clock;
    head.setProfile(HeadProfile::photodiode());
    head.setValues(ValueSequence::constant(2e-3));
    EXPECT_EQ(transact("$MM 0\n"), "@* 2 2 4 10 16\r\n");
    ASSERT_TRUE(setStreaming(1));
    EXPECT_EQ(transact("$MM 10\n"), "@* 10 2 4 10 16\r\n");
    // Cleared: the dose, its pulse count and its run time stand at zero.
    head.produceStreamBlock();
    EXPECT_EQ(readBlock(), "#*0.00000E+000 0 0\n");
    EXPECT_EQ(transact("$__XP R\n"), "#*\r\n");
    // 1250 ms give 12 whole tenths of a second; the remaining 50 ms do not show. The block
    // produced next adds one pulse of 2e-3.
    clock.advance(1250);
    head.produceStreamBlock();
    EXPECT_EQ(readBlock(), "#*2.00000E-003 1 12\n");

    // Going from mode 10 to mode 4 keeps the dose and leaves it running: the next block adds a
    // second pulse, while the time stays at 12 because the clock has not moved.
    EXPECT_EQ(transact("$MM 4\n"), "#* 4 2 4 10 16\r\n");
    head.produceStreamBlock();
    // The sum, the pulse count and the run time in tenths of a second.
    EXPECT_EQ(readBlock(), "#*4.00000E-003 2 12\n");
    // P pauses the exposure. Blocks still go out, but the 5000 ms and the block produced meanwhile
    // add neither time nor a pulse.
    EXPECT_EQ(transact("$__XP P\n"), "#*\r\n");
    clock.advance(5000);
    head.produceStreamBlock();
    EXPECT_EQ(readBlock(), "#*4.00000E-003 2 12\n");
    // R resumes without clearing: 1250 + 300 = 1550 ms read as 15 tenths, and the third pulse
    // brings the sum to 6e-3.
    transact("$__XP R\n");
    clock.advance(300);
    head.produceStreamBlock();
    EXPECT_EQ(readBlock(), "#*6.00000E-003 3 15\n");
    transact("$__XP I\n");
    head.produceStreamBlock();
    EXPECT_EQ(readBlock(), "#*0.00000E+000 0 0\n");
    EXPECT_EQ(transact("$__XP Q\n"), "#?BAD PARAMETER\r\n");
}

// A head measures energy in joules: in the energy mode (3) and in the accumulating modes, which sum
// a power over time. Pulsed power (14) and the slow power mode (16) are powers.
TEST_F(SimulatedHeadTest, EveryHeadReportsJoulesInItsEnergyModes) {
    const struct {
        const char* profile;
        const char* mode;
        const char* units;
    } cases[] = {
        {"photodiode", "$MM 2\n", "* W"},  {"photodiode", "$MM 4\n", "* J"},
        {"photodiode", "$MM 10\n", "* J"}, {"photodiode", "$MM 16\n", "* W"},
        {"thermopile", "$MM 2\n", "* W"},  {"thermopile", "$MM 3\n", "* J"},
        {"thermopile", "$MM 14\n", "* W"}, {"quarn", "$MM 3\n", "* J"},
        {"beam-position", "$MM 3\n", "* J"}, {"beam-position", "$MM 5\n", "* W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.mode);
        // named gives a result that has to be dereferenced, so the profile names in the table must
        // be ones it knows.
        head.setProfile(*HeadProfile::named(c.profile));
        transact(c.mode);
        const std::string reply = transact("$SI\n");
        EXPECT_EQ(reply.substr(1), std::string(c.units) + "\r\n");
    }
}

TEST_F(SimulatedHeadTest, TimeStampsAndEventOnlyMode) {
    // 0x1234 is 4660 ms, or 4660000 microseconds, which is the 471B20 expected in the time stamp.
    platform::kernel::ManualClockScope clock(0x1234);
    head.setValues(ValueSequence::constant(25.0));
    ASSERT_TRUE(setStreaming(1));
    EXPECT_EQ(transact("$__TS 2\n"), "@* 2\r\n");
    head.produceStreamBlock();
    // The head's microsecond counter, 24 bits.
    EXPECT_EQ(readBlock(), "@*2.50000E+001 T 471B20\n");
    // The '@' here shows that the time stamp command before it raised no settingChanged event.
    EXPECT_EQ(transact("$__EV 2\n"), "@* 2\r\n");
    head.produceStreamBlock();
    EXPECT_EQ(readBlock(), "");
}

TEST_F(SimulatedHeadTest, BlocksHoldWholeLinesUpTo1024Bytes) {
    head.setValues(ValueSequence::constant(25.0));
    ASSERT_TRUE(setStreaming(1));
    // A line is 14 bytes, so 80 of them make 1120 and cannot fit into one block of 1024.
    for (int i = 0; i < 80; ++i) {
        head.produceStreamBlock();
    }
    std::string first = readBlock();
    EXPECT_LE(first.size(), 1024u);
    EXPECT_EQ(first.back(), '\n');
    std::string second = readBlock();
    // Each block spends one byte on its own marker, hence the two subtractions; what remains must
    // be 80 lines with none lost or split.
    EXPECT_EQ((first.size() - 1 + second.size() - 1) / std::string("*2.50000E+001\n").size(),
              80u);
}

TEST_F(SimulatedHeadTest, AtItsFastestEachPeriodFillsOneDriverBlock) {
    sim::head::HeadTimings timings = head.timings();
    // With fullBlocks one produced period fills the block: 1023 / 14 = 73 lines, and 73 * 14 + 1 =
    // 1023 bytes. Another line would need 1037.
    timings.fullBlocks = true;
    head.setTimings(timings);
    head.setValues(ValueSequence::constant(25.0));
    ASSERT_TRUE(setStreaming(1));
    const std::string line = "*2.50000E+001\n";
    // The second round shows that a full block comes each period and that nothing is left over
    // from the one before.
    for (int period = 0; period < 2; ++period) {
        head.produceStreamBlock();
        const std::string block = readBlock();
        EXPECT_EQ(block.size(), 1 + (1023 / line.size()) * line.size());
        EXPECT_GT(block.size() + line.size(), 1024u) << "room for one more line";
        EXPECT_EQ(block.substr(block.size() - line.size()), line);
        EXPECT_EQ(readBlock(), "");
    }
}

TEST_F(SimulatedHeadTest, AnEventNoticeGoesOutOnceOnTheStream) {
    platform::UniqueHandle<> event(readyEvent());
    EXPECT_FALSE(ready(event.get()));
    // Streaming is never turned on in this test: a notice reaches the stream without it, as a
    // block that holds just the marker.
    head.raiseEvents(events::rangeChanged);
    ASSERT_TRUE(ready(event.get()));
    EXPECT_EQ(readBlock(), "#");
    // Still pending, but announced: no busy loop for a reader that does not fetch them.
    EXPECT_FALSE(ready(event.get()));
    EXPECT_EQ(head.pendingEvents(), events::rangeChanged);
    EXPECT_EQ(transact("$GE\n"), "@* 2\r\n");
}

TEST_F(SimulatedHeadTest, AutomaticRangingFollowsTheReadings) {
    // 25.0 belongs in the 30W range, index 0, and 0.1 in the 300mW range, index 2. The head goes
    // there in one step, past index 1, and raises one rangeChanged.
    head.setValues(ValueSequence::list({{25.0, {}}, {0.1, {}}}));
    ASSERT_TRUE(setStreaming(1));
    head.produceStreamBlock();
    EXPECT_EQ(head.pendingEvents(), 0u);
    EXPECT_EQ(transact("$GU\n"), "@* 0\r\n");
    head.produceStreamBlock();
    EXPECT_EQ(head.pendingEvents(), events::rangeChanged);
    EXPECT_EQ(transact("$GU\n"), "#* 2\r\n");
    // A fixed range stays.
    EXPECT_EQ(transact("$WN 1\n"), "#*\r\n");
    EXPECT_EQ(transact("$GU\n"), "#* 1\r\n");
}

TEST_F(SimulatedHeadTest, ZeroingRunsOnTheClock) {
    platform::kernel::ManualClockScope clock;
    EXPECT_EQ(transact("$ZQ\n"), "@* ZEROING NOT STARTED\r\n");
    EXPECT_EQ(transact("$ZA\n"), "@* ZEROING NOT STARTED\r\n");
    EXPECT_EQ(transact("$ZE\n"), "@*\r\n");
    EXPECT_EQ(transact("$ZQ\n"), "@* ZEROING IN PROGRESS\r\n");
    EXPECT_EQ(transact("$ZS\n"), "@?NOT COMPLETED\r\n");
    // Advancing by exactly the zeroing time is enough for it to complete.
    clock.advance(sim::head::HeadTimings::immediate().zeroingMs);
    EXPECT_EQ(transact("$ZQ\n"), "@* ZEROING COMPLETED\r\n");
    EXPECT_EQ(transact("$ZS\n"), "@* SAVED\r\n");

    // The outcome is set before $ZE starts the next run, which then ends as failed once its time
    // is up.
    head.setZeroingOutcome(false);
    transact("$ZE\n");
    clock.advance(sim::head::HeadTimings::immediate().zeroingMs);
    EXPECT_EQ(transact("$ZQ\n"), "@* ZEROING FAILED\r\n");

    transact("$ZE\n");
    EXPECT_EQ(transact("$ZA\n"), "@* ZEROING ABORTED\r\n");
    // An abort stays as the state that later queries report; it does not fall back to "not
    // started".
    EXPECT_EQ(transact("$ZQ\n"), "@* ZEROING ABORTED\r\n");
}

// The head the program runs zeroes in about the half minute the meter's zeroing screen announces.
TEST_F(SimulatedHeadTest, TheProgramsHeadZeroesInAboutHalfAMinute) {
    sim::head::HeadTimings timings;
    // Only the command delay is taken out. The zeroing time keeps its default, which these checks
    // place above 25000 ms and at no more than 30000 ms.
    timings.commandDelayMs = 0;
    simulator.setTimings(timings);
    platform::kernel::ManualClockScope clock;
    EXPECT_EQ(transact("$ZE\n"), "@*\r\n");
    clock.advance(25000);
    EXPECT_EQ(transact("$ZQ\n"), "@* ZEROING IN PROGRESS\r\n");
    clock.advance(5000);
    EXPECT_EQ(transact("$ZQ\n"), "@* ZEROING COMPLETED\r\n");
}

TEST_F(SimulatedHeadTest, WavelengthEditingOnAContinuousHead) {
    head.setProfile(HeadProfile::photodiode());
    // The limits are 400 and 1100, slot 1 is in use, and the slots hold 633, 2000 and nothing.
    // Slot 2 is therefore refused as out of range and slot 3 as undefined.
    EXPECT_EQ(transact("$AW\n"), "@* CONTINUOUS 400 1100 1 633 2000 NONE\r\n");
    EXPECT_EQ(transact("$WI 2\n"), "@?WAVELENGTH OUT OF RANGE\r\n");
    EXPECT_EQ(transact("$WI 3\n"), "@?NO WL DEFINED AT INDEX\r\n");
    EXPECT_EQ(transact("$WL 2000\n"), "@?WAVELENGTH OUT OF RANGE\r\n");
    // $WL rewrites the slot in use, so 633 becomes 700, while $WD names its slot and $WE empties
    // one. The last reply shows the three edits together.
    EXPECT_EQ(transact("$WL 700\n"), "@*\r\n");
    EXPECT_EQ(transact("$WD 3 900\n"), "#*\r\n");
    EXPECT_EQ(transact("$WE 2\n"), "#*\r\n");
    EXPECT_EQ(transact("$WI 3\n"), "#*\r\n");
    EXPECT_EQ(transact("$AW\n"), "#* CONTINUOUS 400 1100 3 700 NONE 900\r\n");
}

// A factor write names a value the head takes, 0.0002 to 2.0000 (CQ) or 0.0001 to 2.0000 (RQ), in
// units of 1/10000; anything else gets the head's error reply and the factor stays.
TEST_F(SimulatedHeadTest, FactorWritesOutsideWhatTheHeadTakesAreRefused) {
    const std::string overall = "@* 1.0000 1.0250 0.5 0.1234567890\r\n";
    const std::string response = "@* 1.0000\r\n";
    // The marker of the follow-up query is part of the check: '@' after a refusal proves that no
    // event was raised, '#' after a write that one was. The last $CQ number is divided by the
    // overall factor: 0.1234567890 / 0.0002 = 617.283945.
    const struct {
        const char* write;
        std::string reply;
        std::string query;
        std::string after;
    } cases[] = {
        {"$CQ 1 99999\n", "@?BAD PARAMETER\r\n", "$CQ 0\n", overall},
        {"$CQ 1 20001\n", "@?BAD PARAMETER\r\n", "$CQ 0\n", overall},
        {"$CQ 1 1\n", "@?BAD PARAMETER\r\n", "$CQ 0\n", overall},
        {"$CQ 1\n", "@?BAD PARAMETER\r\n", "$CQ 0\n", overall},
        {"$CQ 2 1.5\n", "@?BAD PARAMETER\r\n", "$CQ 0\n", overall},
        {"$CQ 3 10000\n", "@?BAD PARAMETER\r\n", "$CQ 0\n", overall},
        {"$CQ\n", "@?BAD PARAMETER\r\n", "$CQ 0\n", overall},
        {"$RQ 20001\n", "@?BAD PARAMETER\r\n", "$RQ 0\n", response},
        {"$RQ -5\n", "@?BAD PARAMETER\r\n", "$RQ 0\n", response},
        {"$RQ\n", "@?BAD PARAMETER\r\n", "$RQ 0\n", response},
        {"$CQ 1 2\n", "@* 0.0002 1.0250 0.5 617.2839450000\r\n", "$CQ 0\n", "#* 0.0002 1.0250 0.5 617.2839450000\r\n"},
        {"$CQ 2 20000\n", "@* 1.0000 2.0000 0.5 0.1234567890\r\n", "$CQ 0\n", "#* 1.0000 2.0000 0.5 0.1234567890\r\n"},
        {"$RQ 1\n", "@* 0.0001\r\n", "$RQ 0\n", "#* 0.0001\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        head.setProfile(HeadProfile::thermopile());
        EXPECT_EQ(transact(c.write), c.reply);
        EXPECT_EQ(transact(c.query), c.after);
        // Fetches the event of an accepted write, so that the next case starts with '@' again.
        transact("$GE\n");
    }
}

// The head sends what its sensor sees through the factors it was delivered with: a factor changed
// since scales every reading of the modes it belongs to (the response factor only to powers).
TEST_F(SimulatedHeadTest, AChangedFactorScalesTheReadings) {
    // The reading is 1.5 times the new factor over the delivered one: 0.5125 / 1.025 = 0.5 gives
    // 0.75, and a response of 1.25 gives 1.875 in power but leaves energy at 1.5.
    const struct {
        const char* name;
        std::vector<std::string> commands;
        std::string block;
    } cases[] = {
        {"as delivered", {}, "*1.50000E+000\n"},
        {"overall halved", {"$CQ 1 5000\n"}, "*7.50000E-001\n"},
        {"laser factor from 1.025 to 0.5125", {"$CQ 2 5125\n"}, "*7.50000E-001\n"},
        {"the smallest overall factor", {"$CQ 1 2\n"}, "*3.00000E-004\n"},
        {"response in power", {"$RQ 12500\n"}, "*1.87500E+000\n"},
        {"response in energy", {"$MM 3\n", "$RQ 12500\n"}, "*1.50000E+000\n"},
        {"overall in energy", {"$MM 3\n", "$CQ 1 20000\n"}, "*3.00000E+000\n"},
    };
    ASSERT_TRUE(setStreaming(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the profile again restores the delivered factors and mode, so no case builds on
        // the one before; streaming stays on.
        head.setProfile(HeadProfile::thermopile());
        head.setValues(ValueSequence::constant(1.5));
        for (const std::string& command : c.commands) transact(command);
        head.produceStreamBlock();
        EXPECT_EQ(readBlock().substr(1), c.block);
    }
}

TEST_F(SimulatedHeadTest, CountedFaultsWearOff) {
    head.failTransactions(2);
    std::string reply;
    EXPECT_FALSE(tryTransact("$VE\n", reply));
    EXPECT_FALSE(tryTransact("$VE\n", reply));
    EXPECT_TRUE(tryTransact("$VE\n", reply));

    head.dropReplies(1);
    // A dropped reply differs from a failed transaction: the call succeeds and returns nothing.
    EXPECT_EQ(transact("$VE\n"), "");
    // The replacement takes the place of the text between the marker and the line ending, both of
    // which the head still adds.
    head.replaceReplies("?NO CR", 1);
    EXPECT_EQ(transact("$VE\n"), "@?NO CR\r\n");
    EXPECT_EQ(transact("$VE\n"), "@*SA1.23\r\n");

    ASSERT_TRUE(setStreaming(1));
    head.queueStreamBlock("@*1\r\n");
    head.failStreamReads(1);
    EXPECT_THROW(readBlock(), std::runtime_error);
    // The failed read did not consume the queued block.
    EXPECT_EQ(readBlock(), "@*1\r\n");

    head.setUnresponsive(true);
    EXPECT_FALSE(tryTransact("$VE\n", reply));
    head.setUnresponsive(false);

    head.setPersistentEventMarker(true);
    // The marker stays '#' although the mask is 0, so with this fault on, '#' does not prove that
    // an event is waiting.
    EXPECT_EQ(transact("$GE\n"), "#* 0\r\n");
    EXPECT_EQ(transact("$VE\n"), "@*SA1.23\r\n");
}

TEST_F(SimulatedHeadTest, EverythingIsRecorded) {
    ASSERT_TRUE(setStreaming(1));
    transact("$VE\n");
    head.queueStreamBlock("@*1\r\n");
    readBlock();
    std::vector<sim::head::HeadCall> calls = head.calls();
    // The first call, the power-up, was recorded before the test body ran. Queueing a block adds
    // no call; reading it does.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, sim::head::HeadCall::Kind::power);
    EXPECT_EQ(calls[1].kind, sim::head::HeadCall::Kind::setStreaming);
    EXPECT_EQ(calls[1].value, 1u);
    EXPECT_EQ(calls[2].data, "$VE\n");
    EXPECT_EQ(calls[3].data, "@*1\r\n");
    EXPECT_EQ(head.transactions(), (std::vector<std::string>{"$VE\n"}));
}

// A program's head keeps no log of its calls: however many it serves, nothing piles up, and the
// head works as before.
TEST_F(SimulatedHeadTest, AHeadThatKeepsNoCallsHoldsNoneHoweverManyItServes) {
    transact("$VE\n");
    head.keepCalls(false);
    EXPECT_TRUE(head.calls().empty()) << "what was kept goes";
    ASSERT_TRUE(setStreaming(1));
    for (int i = 0; i < 1000; ++i) {
        head.queueStreamBlock("@*1\n");
        EXPECT_EQ(readBlock(), "@*1\n");
        EXPECT_EQ(transact("$VE\n"), "@*SA1.23\r\n");
    }
    EXPECT_TRUE(head.calls().empty());
    EXPECT_TRUE(head.transactions().empty());
    // With a timeout of 0 this must hold at once, and it does so with an empty log.
    EXPECT_TRUE(head.awaitStreaming(true, 0));
}

}  // namespace
