// Zeroing, measuring modes, the head's Quarn mode and the raw relay, in and out of PC control mode,
// through the real ports.

#include <gtest/gtest.h>

#include <vector>

#include "meter/hostlink/tests/HostCommandRig.h"

namespace {

using Calls = std::vector<std::string>;
constexpr std::uint32_t usb = PcPort::usb;
constexpr std::uint32_t rs232 = PcPort::rs232;

using Relays = std::vector<std::pair<std::string, std::uint32_t>>;

// Answers every relayed text as a head would: "*" and the text's first three characters, with a
// line end, to the port of the command.
void answerRelays(HostCommandRig& rig) {
    // The answer is sent from inside the relay call, so it is already queued when the test asks
    // for the reply. The relayed text must not be empty, since substr(1, 2) skips its first
    // character: "$ZE" is answered with "*HEAD ZE" and a line end.
    rig.mediator().onRelay = [&rig](const std::string& text, std::uint32_t port) {
        rig.manager().sendPassThroughReply("*HEAD " + text.substr(1, 2) + "\n", port);
    };
}

// Clears the recorded calls so that the switch itself does not show up in the lists a test
// compares. A failed assertion here leaves only this helper, not the calling test.
void enterPcControl(HostCommandRig& rig) {
    ASSERT_EQ(rig.ask(usb, "$KF 3"), "*");
    rig.mediator().calls.clear();
}

TEST(HeadCommands, InPcControlEachCommandGoesToTheHeadAsItsTextAndTheHeadAnswers) {
    HostCommandRig rig;
    enterPcControl(rig);
    answerRelays(rig);
    struct Case {
        const char* command;
        const char* text;
    };
    // The four zeroing commands go out without a line end, the others with "\n". A missing number
    // is sent as 0 ("$MM" becomes "$MM 0\n"), while a missing letter stays missing, and a letter
    // keeps its case.
    const Case cases[] = {
        {"$ZE", "$ZE"},       {"$ZA", "$ZA"},     {"$ZS", "$ZS"},       {"$ZQ", "$ZQ"},
        {"$MM 5", "$MM 5\n"}, {"$MM", "$MM 0\n"}, {"$BQ 2", "$BQ 2\n"}, {"$FS 7", "$FS 7\n"},
        {"$FS 0", "$FS 0\n"}, {"$FP", "$FP\n"},   {"$FP l", "$FP l\n"}, {"$FP F", "$FP F\n"},
        {"$FE", "$FE\n"},     {"$FB", "$FB\n"},
    };
    for (std::uint32_t port : {usb, rs232}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.command);
            // The checks below compare whole lists, so each round has to start with both empty.
            rig.mediator().calls.clear();
            rig.mediator().relayed.clear();
            // The scripted answer ends in "\n", which the manager takes off before it queues the
            // reply.
            EXPECT_EQ(rig.ask(port, c.command), "*HEAD " + std::string(c.text).substr(1, 2));
            EXPECT_EQ(rig.mediator().relayed, (Relays{{c.text, port}}));
            EXPECT_EQ(rig.mediator().calls,
                      Calls{"sendPcMessageToAnalogModule " + std::to_string(port)});
        }
    }
}

TEST(HeadCommands, InPcControlNeitherPermissionNorTheMeterIsAsked) {
    HostCommandRig rig;
    enterPcControl(rig);
    // With this set, a command that did ask for permission would be refused, and the question
    // would appear in the recorded calls.
    rig.mediator().usbSupported = false;
    // Uses send and not ask, because ask fails the test when no reply comes, and none is expected
    // here.
    rig.send(usb, "$ZE\r\n");
    rig.send(rs232, "$MM 3\r");
    EXPECT_FALSE(rig.reply(usb)) << "the meter gives no answer of its own";
    EXPECT_FALSE(rig.reply(rs232));
    EXPECT_EQ(rig.mediator().relayed, (Relays{{"$ZE", usb}, {"$MM 3\n", rs232}}));
    EXPECT_EQ(rig.mediator().calls,
              (Calls{"sendPcMessageToAnalogModule 1", "sendPcMessageToAnalogModule 2"}));
}

TEST(HeadCommands, AFailedRelayIsAnAnalogModuleErrorOnItsPort) {
    HostCommandRig rig;
    enterPcControl(rig);
    // Stands for a head that cannot be reached: the error goes to the port the command came from,
    // and the host reads it as the reply.
    rig.mediator().onRelay = [&rig](const std::string&, std::uint32_t port) {
        rig.manager().sendAnalogModuleError(port);
    };
    EXPECT_EQ(rig.ask(rs232, "$ZQ"), "?ANALOG MODULE ERROR");
    EXPECT_EQ(rig.ask(usb, "$FE"), "?ANALOG MODULE ERROR");
}

TEST(HeadCommands, RefusedPermissionAnswersAndAsksTheMeterNothing) {
    HostCommandRig rig;
    rig.mediator().usbSupported = false;
    for (const char* command :
         {"$ZE", "$ZA", "$ZS", "$ZQ", "$MM 2", "$BQ 1", "$FS 1", "$FP", "$FE", "$FB"}) {
        EXPECT_EQ(rig.ask(usb, command), "?USB IS NOT SUPPORTED") << command;
    }
    // The permission questions are filtered out of actions(), so an empty list means no command
    // got as far as acting. The count on the next line takes the unfiltered list: ten commands,
    // ten questions.
    EXPECT_EQ(rig.mediator().actions(), Calls{});
    EXPECT_EQ(rig.mediator().calls.size(), 10u) << "each asked once";
}

TEST(HeadCommands, ZeroingQueriesFollowTheMeterState) {
    HostCommandRig rig;
    auto& mediator = rig.mediator();
    // States 3 and 4 read the same in a query and only differ when saving. Numbers outside 0 to 5,
    // on either side, are answered as not recognized.
    const std::pair<std::int32_t, const char*> query[] = {
        {0, "*ZEROING NOT STARTED"},  {1, "*ZEROING IN PROGRESS"},  {2, "*ZEROING ABORTED"},
        {3, "*ZEROING COMPLETED"},    {4, "*ZEROING COMPLETED"},    {5, "*ZEROING FAILED"},
        {6, "?NOT RECOGNIZED STATE"}, {-1, "?NOT RECOGNIZED STATE"}};
    for (const auto& [state, answer] : query) {
        mediator.zeroing = state;
        EXPECT_EQ(rig.ask(rs232, "$ZQ"), answer) << state;
    }
    // The answer follows the state that the abort leaves, not the one before it. State 5 reads as
    // aborted here, although a query calls it failed.
    const std::pair<std::int32_t, const char*> abort[] = {{0, "*ZEROING NOT STARTED"},
                                                          {2, "*ZEROING ABORTED"},
                                                          {3, "*ZEROING COMPLETED"},
                                                          {4, "*ZEROING COMPLETED"},
                                                          {5, "*ZEROING ABORTED"}};
    for (const auto& [state, answer] : abort) {
        mediator.abortState = state;
        mediator.calls.clear();
        EXPECT_EQ(rig.ask(usb, "$ZA"), answer) << state;
        EXPECT_EQ(mediator.actions(), Calls{"abortZeroingFromHost"});
    }
    // State 4 is left out because it is the one that does lead to a save; the next test covers it.
    const std::pair<std::int32_t, const char*> save[] = {{0, "?ZEROING NOT STARTED"},
                                                         {1, "?ZEROING IN PROGRESS"},
                                                         {2, "*ZEROING ABORTED"},
                                                         {3, "*UNCHANGED"},
                                                         {5, "*ZEROING FAILED"}};
    for (const auto& [state, answer] : save) {
        mediator.zeroing = state;
        mediator.calls.clear();
        EXPECT_EQ(rig.ask(usb, "$ZS"), answer) << state;
        EXPECT_EQ(mediator.actions(), Calls{}) << "only a completed zeroing is saved";
    }
}

// Plays one zeroing from start to save by moving the mediator's state by hand between the
// commands.
TEST(HeadCommands, ZeroingRunsCompletesAndIsSavedOnce) {
    HostCommandRig rig;
    auto& mediator = rig.mediator();
    EXPECT_EQ(rig.ask(usb, "$ZE"), "*");
    mediator.zeroing = 1;
    // The mediator now refuses to start. The second "$ZE" still reaches it, which is why two start
    // calls are expected at the end, and the refusal is worded after state 1, in progress.
    mediator.zeroingStarts = false;
    EXPECT_EQ(rig.ask(usb, "$ZE"), "?ZEROING IN PROGRESS");
    EXPECT_EQ(rig.ask(usb, "$ZQ"), "*ZEROING IN PROGRESS");
    mediator.zeroing = 4;
    // The state the mediator takes on when saving. The second "$ZS" then answers "*UNCHANGED", as
    // for state 3, and makes no further save call.
    mediator.saveState = 3;
    EXPECT_EQ(rig.ask(usb, "$ZQ"), "*ZEROING COMPLETED");
    EXPECT_EQ(rig.ask(usb, "$ZS"), "*SAVED");
    EXPECT_EQ(rig.ask(usb, "$ZS"), "*UNCHANGED");
    EXPECT_EQ(mediator.actions(),
              (Calls{"startZeroingFromHost", "startZeroingFromHost", "saveZeroingFromHost"}));
    // Back to a completed zeroing, but this time the save ends in state 5, so the reply reports
    // the failure and not "*SAVED".
    mediator.zeroing = 4;
    mediator.saveState = 5;
    EXPECT_EQ(rig.ask(rs232, "$ZS"), "*ZEROING FAILED") << "a save the head refused";
}

TEST(HeadCommands, ModesMapToTheMetersMeasuringModes) {
    HostCommandRig rig;
    auto& mediator = rig.mediator();
    struct Case {
        const char* command;
        std::int32_t head;
        std::int32_t mode;
    };
    // Each row gives the command, the head type and the mode expected from the two. "$FS" numbers
    // are translated (0 to 2, 1 to 3, both 2 and 3 to 1), while 5, 9 and 10 pass unchanged. "$FP"
    // depends on the head: type 7 tells l from f in either case, type 8 gives 13 with or without
    // the letter.
    const Case cases[] = {
        {"$MM 7", 2, 7},   {"$MM 16", 2, 16}, {"$FE", 2, 3},   {"$FB", 2, 5},   {"$FS 0", 2, 2},
        {"$FS 1", 2, 3},   {"$FS 2", 2, 1},   {"$FS 3", 2, 1}, {"$FS 5", 2, 5}, {"$FS 9", 2, 9},
        {"$FS 10", 2, 10}, {"$FS", 2, 2},     {"$FP", 2, 2},   {"$FP f", 5, 2}, {"$FP", 8, 13},
        {"$FP l", 8, 13},  {"$FP l", 7, 7},   {"$FP L", 7, 7}, {"$FP f", 7, 8}, {"$FP F", 7, 8},
        {"$FP", 7, 11},
    };
    // The mode the meter is in. Only the last row shows it: on head type 7, "$FP" without a letter
    // asks for the current mode, 11, again.
    mediator.mode = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        mediator.type = c.head;
        mediator.calls.clear();
        rig.send(rs232, std::string(c.command) + "\r");
        EXPECT_FALSE(rig.reply(rs232)) << "a real mode is answered by the head";
        // The second number in the recorded call is the port, 2 for RS232.
        EXPECT_EQ(mediator.actions(),
                  Calls{"setMeasuringModeFromHost " + std::to_string(c.mode) + " 2"});
    }
}

// Here the mediator supplies an answer, and it is sent to the host at once. "$MM" without a number
// counts as mode 0, and "$FS 2" arrives as mode 1, just like "$MM 1".
TEST(HeadCommands, ModeQueriesAreAnsweredAtOnce) {
    HostCommandRig rig;
    auto& mediator = rig.mediator();
    mediator.modeAnswer = 4;
    EXPECT_EQ(rig.ask(usb, "$MM 0"), "*4");
    EXPECT_EQ(rig.ask(usb, "$MM"), "*4");
    mediator.modeAnswer = 1;
    EXPECT_EQ(rig.ask(rs232, "$MM 1"), "*1");
    EXPECT_EQ(rig.ask(rs232, "$FS 2"), "*1");
    EXPECT_EQ(mediator.actions(),
              (Calls{"setMeasuringModeFromHost 0 1", "setMeasuringModeFromHost 0 1",
                     "setMeasuringModeFromHost 1 2", "setMeasuringModeFromHost 1 2"}));
}

// Screens 4, 7 and 8 translate to no measuring mode, so the command is refused before the mediator
// is called. In PC control "$FS 7" is relayed as it is.
TEST(HeadCommands, ScreensWithoutAModeAreRefusedOutsidePcControl) {
    HostCommandRig rig;
    EXPECT_EQ(rig.ask(usb, "$FS 7"), "?PARAM ERROR");
    EXPECT_EQ(rig.ask(rs232, "$FS 8"), "?PARAM ERROR");
    EXPECT_EQ(rig.ask(rs232, "$FS 4"), "?PARAM ERROR");
    EXPECT_EQ(rig.mediator().actions(), Calls{});
}

// PC control is never entered here, yet the command is relayed just as it is there, with a missing
// number sent as 0.
TEST(HeadCommands, QuarnModeGoesToTheHeadInEitherMode) {
    HostCommandRig rig;
    answerRelays(rig);
    EXPECT_EQ(rig.ask(usb, "$BQ 1"), "*HEAD BQ");
    EXPECT_EQ(rig.ask(rs232, "$BQ"), "*HEAD BQ");
    EXPECT_EQ(rig.mediator().relayed, (Relays{{"$BQ 1\n", usb}, {"$BQ 0\n", rs232}}));
}

// Everything after the three characters of the name is relayed untouched, including the blank and
// whichever line end the host used. The name is accepted in either case.
TEST(HeadCommands, RawRelayKeepsTheLeadingBlankAndTheTerminator) {
    HostCommandRig rig;
    rig.mediator().usbSupported = false;
    answerRelays(rig);
    rig.send(usb, "$AZ $VE\r\n");
    // The scripted head answers with the second and third characters of the text. The text is "
    // $VE\r\n", blank included, so these are "$V".
    EXPECT_EQ(rig.reply(usb), "*HEAD $V");
    rig.send(rs232, "$az xyz\r");
    EXPECT_EQ(rig.reply(rs232), "*HEAD xy");
    rig.send(usb, "$AZ  two  blanks\n");
    EXPECT_EQ(rig.reply(usb), "*HEAD  t");
    EXPECT_EQ(rig.mediator().relayed,
              (Relays{{" $VE\r\n", usb}, {" xyz\r", rs232}, {"  two  blanks\n", usb}}));
    EXPECT_EQ(rig.mediator().calls.size(), 3u) << "no permission asked";
    // A bare "$AZ" followed only by its line end carries nothing to relay and is refused.
    EXPECT_EQ(rig.ask(usb, "$AZ"), "?PARAM ERROR");
}

TEST(HeadCommands, OnlyOneTrailingLineEndOfTheHeadsReplyIsDropped) {
    HostCommandRig rig;
    rig.mediator().onRelay = [&rig](const std::string&, std::uint32_t port) {
        // Two line ends go in and one must survive, so an empty last line from the head is not
        // lost.
        rig.manager().sendPassThroughReply("*A\n\n", port);
    };
    rig.send(usb, "$AZ x\r\n");
    EXPECT_EQ(rig.reply(usb), "*A\n");
}

}  // namespace
