// The command manager's own part: dispatch, the session check, continuous send, PC control and
// keypad freeze ("KF", "CS"), attach and detach, the mediator's calls into it, and unknown names.

#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <functional>

#include "meter/hostlink/tests/PcCommsManagerFixture.h"
#include "platform/kernel/Sync.h"

namespace {

namespace In = FromPcCommsModule;
using Lines = std::vector<std::string>;

// Both helpers drop the mediator calls and replies they cause, so a test sees only what its own
// steps add.
class PcCommsManagerTest : public PcCommsManagerFixture {
protected:
    // The command's number is 2 for start, 1 for stop and 0 for none given. The default port is
    // USB.
    void startStreaming(std::uint32_t port = 1) {
        command<In::CsCommand>(port, 2u);
        out.take();
        sent();
    }
    void enterPcControl() {
        command<In::KfCommand>(1, 3u);
        out.take();
        sent();
    }
};

TEST_F(PcCommsManagerTest, nothingWaitingDoesNothing) {
    // Must return at once with an empty queue, since this thread is the only one and nobody else
    // could post a command.
    manager.processMessage();
    EXPECT_TRUE(out.take().empty());
    EXPECT_TRUE(sent().empty());
}

// The main thread can wait on this handle to learn of commands. A timeout of 0 only looks at its
// state: clear before the post, set while the command waits, clear again once the queue is empty.
TEST_F(PcCommsManagerTest, readHandleIsSignalledWhileCommandsWait) {
    EXPECT_EQ(WaitForSingleObject(manager.readHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    post(std::make_unique<In::KfCommand>(3u), 1);
    EXPECT_EQ(WaitForSingleObject(manager.readHandle(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    manager.processMessage();
    EXPECT_EQ(WaitForSingleObject(manager.readHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// The first two fields are the state to bring about before the command, `allowed` is the
// mediator's answer to the permission question, and `reply` comes without its port.
struct KfCase {
    bool pcControl;
    bool keypadFrozen;
    std::uint32_t value;
    bool allowed;
    Lines calls;
    std::string reply;
};

TEST_F(PcCommsManagerTest, kfSwitchesPcControlAndKeypadFreeze) {
    // KF 0 and 1 ask for permission, 2 and 3 do not. A freeze already in force is not made again,
    // and leaving PC control hands the keypad back in the state it had, frozen or not. Switching
    // to the state already in force only answers "*".
    const KfCase cases[] = {
        {false, false, 0, true, {"isUsbSupported", "freezeKeypad 0"}, "*"},
        {false, false, 0, false, {"isUsbSupported"}, "?USB IS NOT SUPPORTED"},
        {false, false, 1, true, {"isUsbSupported", "freezeKeypad 1"}, "*"},
        {false, true, 1, true, {"isUsbSupported"}, "*"},
        {false, false, 1, false, {"isUsbSupported"}, "?USB IS NOT SUPPORTED"},
        {false, false, 2, true, {}, "*"},
        {true, false, 2, true, {"setPcControl 0", "freezeKeypad 0"}, "*"},
        {true, true, 2, false, {"setPcControl 0", "freezeKeypad 1"}, "*"},
        {false, false, 3, false, {"setPcControl 1"}, "*"},
        {true, false, 3, true, {}, "*"},
    };
    for (const KfCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pc control " << c.pcControl << ", frozen "
                                        << c.keypadFrozen << ", KF " << c.value << ", allowed "
                                        << c.allowed);
        // Each row gets its own mediator and manager, so no state carries over. The fixture's
        // threadless setting is still on, so this test is the only reader of these queues too.
        RecordingPcCommsOut caseOut;
        PcCommsManager caseManager(caseOut);
        auto& module = PcCommsManagerTestPeer::module(caseManager);
        const auto run = [&](std::uint32_t value) {
            auto message = std::make_unique<In::KfCommand>(value);
            message->source = 2;
            PcCommsModuleTestPeer::commands(module).putMessage(message);
            caseManager.processMessage();
        };
        // The freeze comes before PC control, and both before the row's permission is set, so a
        // row without permission can still begin with a frozen keypad.
        if (c.keypadFrozen) {
            run(1);
        }
        if (c.pcControl) {
            run(3);
        }
        // Throws away what the preparation caused, both the calls and the queued replies.
        caseOut.take();
        while (PcCommsModuleTestPeer::replies(module).getMessage()) {
        }
        caseOut.usbSupported = c.allowed;
        run(c.value);
        EXPECT_EQ(caseOut.take(), c.calls);
        SentMessages replies;
        while (auto reply = PcCommsModuleTestPeer::replies(module).getMessage()) {
            reply->accept(replies);
        }
        EXPECT_EQ(replies.lines, Lines{"2 " + c.reply});
    }
}

TEST_F(PcCommsManagerTest, csStartsStreamingToItsPortAndAnswersAfterSwitchingTheModule) {
    command<In::CsCommand>(2, 2u);
    EXPECT_EQ(out.take(), (Lines{"isUsbSupported", "setDefaultStreamMode 1",
                                 "setPcContinuousSendMode 1"}));
    // The module is switched to streaming before the reply is queued, and it takes its messages in
    // that order.
    EXPECT_EQ(sent(), (Lines{"2 streaming 1", "2 * STARTED"}));
    EXPECT_TRUE(manager.isEventReportingOn());
    EXPECT_EQ(manager.streamDestination(), 2u);
}

// Dispatch has already ended the stream when the handler runs, so the second start finds none and
// begins a new one. The host gets no word of the stop in between.
TEST_F(PcCommsManagerTest, csTwiceStopsAndStartsAgain) {
    startStreaming(1);
    command<In::CsCommand>(1, 2u);
    EXPECT_EQ(out.take(), (Lines{"setDefaultStreamMode 1", "setPcContinuousSendMode 0",
                                 "isUsbSupported", "setDefaultStreamMode 1",
                                 "setPcContinuousSendMode 1"}));
    EXPECT_EQ(sent(), (Lines{"0 streaming 0", "1 streaming 1", "1 * STARTED"}));
}

// The handler has nothing left to stop, yet it still asks for permission and answers "* STOPPED".
TEST_F(PcCommsManagerTest, csStopWhileStreamingFindsTheStreamStoppedByDispatch) {
    startStreaming(2);
    command<In::CsCommand>(2, 1u);
    EXPECT_EQ(out.take(),
              (Lines{"setDefaultStreamMode 1", "setPcContinuousSendMode 0", "isUsbSupported"}));
    EXPECT_EQ(sent(), (Lines{"0 streaming 0", "2 * STOPPED"}));
    EXPECT_FALSE(manager.isEventReportingOn());
    // Only a start moves the stream destination.
    EXPECT_EQ(manager.streamDestination(), 2u);
}

// A command without a number starts nothing, but the stream is gone all the same, because dispatch
// ended it.
TEST_F(PcCommsManagerTest, csWithoutArgumentStopsTheStreamAndAnswersAnEmptyText) {
    startStreaming(1);
    command<In::CsCommand>(1, 0u);
    EXPECT_EQ(sent(), (Lines{"0 streaming 0", "1 *"}));
    EXPECT_FALSE(manager.isEventReportingOn());
}

TEST_F(PcCommsManagerTest, csRefusedOutsidePcControlButNeverChecksInIt) {
    out.usbSupported = false;
    command<In::CsCommand>(1, 2u);
    EXPECT_EQ(out.take(), Lines{"isUsbSupported"});
    // CS has its own wording for a refused permission, unlike the other commands.
    EXPECT_EQ(sent(), Lines{"1 ?NOT IN HOST MODE"});
    EXPECT_FALSE(manager.isEventReportingOn());

    // Possible although permission is still refused, because KF 3 does not ask for it.
    enterPcControl();
    command<In::CsCommand>(1, 2u);
    EXPECT_EQ(out.take(), (Lines{"setDefaultStreamMode 1", "setPcContinuousSendMode 1"}));
    EXPECT_EQ(sent(), (Lines{"1 streaming 1", "1 * STARTED"}));
}

// Every handled message ends the stream first; the host on the stream's port hears of it when the
// message came from elsewhere, as the last line of its stream.
TEST_F(PcCommsManagerTest, everyHandledMessageEndsContinuousSendFirst) {
    startStreaming(2);
    // A detach comes from no port, so its source differs from the stream's port 2 and the host
    // there is told.
    post(std::make_unique<In::UsbDetach>(), 0);
    manager.processMessage();
    EXPECT_EQ(out.take(), (Lines{"setDefaultStreamMode 1", "setPcContinuousSendMode 0",
                                 "usbConnectionChanged 0"}));
    // The closing line has to be queued before streaming is switched off, so that it still belongs
    // to the stream.
    EXPECT_EQ(sent(), (Lines{"2 stream * STOPPED\n", "0 streaming 0"}));
    EXPECT_FALSE(manager.isEventReportingOn());
}

// The host that sent the command gets its reply on the same port, so no closing line is put in
// front of it.
TEST_F(PcCommsManagerTest, aCommandOnTheStreamsOwnPortEndsItWithoutALine) {
    startStreaming(1);
    command<In::KfCommand>(1, 2u);
    EXPECT_EQ(sent(), (Lines{"0 streaming 0", "1 *"}));
}

TEST_F(PcCommsManagerTest, leavingTheStreamInPcControlKeepsTheHeadsDefaultStreamingOff) {
    enterPcControl();
    startStreaming(1);
    command<In::KfCommand>(1, 3u);
    // Outside PC control the first call carries 1; here it is 0, and the KF 3 that caused it
    // changes nothing itself.
    EXPECT_EQ(out.take(), (Lines{"setDefaultStreamMode 0", "setPcContinuousSendMode 0"}));
    EXPECT_EQ(sent(), (Lines{"0 streaming 0", "1 *"}));
}

TEST_F(PcCommsManagerTest, aCommandOfAnotherSessionIsDroppedWithoutLeavingTheStream) {
    platform::kernel::DebugCapture capture;
    startStreaming(1);
    // The module's current session is 0, so 7 marks a command from a connection that is no longer
    // the present one. It is taken from the queue and dropped before anything else happens.
    post(std::make_unique<In::KfCommand>(3u), 1, 7);
    manager.processMessage();
    EXPECT_TRUE(out.take().empty());
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(manager.isEventReportingOn());
    // Leaving the stream prints this text, so its absence is a second proof that the stream was
    // not touched.
    EXPECT_EQ(capture.text().find(L"exitFromStreamMode"), std::wstring::npos);
}

TEST_F(PcCommsManagerTest, exitFromStreamModeIsPrinted) {
    startStreaming(1);
    // Starts only after the stream does, because the text is compared whole and must hold nothing
    // but the line printed on leaving.
    platform::kernel::DebugCapture capture;
    command<In::KfCommand>(1, 2u);
    EXPECT_EQ(capture.text(), L"exitFromStreamMode\r\n");
}

TEST_F(PcCommsManagerTest, attachAndDetachTellTheMediatorAndAnswerNothing) {
    post(std::make_unique<In::UsbAttach>(), 0);
    manager.processMessage();
    post(std::make_unique<In::UsbDetach>(), 0);
    manager.processMessage();
    EXPECT_EQ(out.take(), (Lines{"usbConnectionChanged 1", "usbConnectionChanged 0"}));
    EXPECT_TRUE(sent().empty());
}

// Turning event reporting on directly calls no mediator function, unlike a CS start. The event
// goes to destination 3 even though no port has been chosen.
TEST_F(PcCommsManagerTest, eventsGoToTheStreamPortOnlyWhileContinuousSendIsOn) {
    manager.reportEvent();
    EXPECT_TRUE(sent().empty());
    manager.setEventReportingOn();
    EXPECT_TRUE(out.take().empty());
    manager.reportEvent();
    EXPECT_EQ(sent(), Lines{"3 stream *EVENT\n"});
}

TEST_F(PcCommsManagerTest, mediatorCallsSendToTheirPorts) {
    // Sent while no stream runs. Whatever this queues is dropped by startStreaming, so it does not
    // appear in the expected lines.
    manager.sendStream("*1.5E-3\n");
    startStreaming(2);
    manager.sendStream("*2.0E-3\n");
    manager.sendPassThroughReply("*OK\n", 2);
    manager.sendAnalogModuleError(1);
    manager.setBaudRate(9600);
    // A stream line keeps its line end, while a passed-on reply loses one. The baud rate is
    // addressed to no port and carries 0.
    EXPECT_EQ(sent(), (Lines{"2 stream *2.0E-3\n", "2 *OK", "1 ?ANALOG MODULE ERROR",
                             "0 baud 9600"}));
    EXPECT_TRUE(out.take().empty());
}

// Until a CS start picks a port, the stream destination is 1, which is USB.
TEST_F(PcCommsManagerTest, streamLinesGoToUsbBeforeTheFirstStart) {
    manager.sendStream("*1\n");
    EXPECT_EQ(sent(), Lines{"1 stream *1\n"});
}

// Sets all three modes first, so that each has something to clear. The reset neither tells the
// mediator nor sends the module a message to leave streaming.
TEST_F(PcCommsManagerTest, resetHostStateClearsTheModesSilently) {
    enterPcControl();
    command<In::KfCommand>(1, 1u);
    startStreaming(1);
    out.take();
    sent();
    manager.resetHostState();
    EXPECT_FALSE(manager.isEventReportingOn());
    EXPECT_TRUE(out.take().empty());
    EXPECT_TRUE(sent().empty());
    // Both flags were cleared: the next KF 3 and KF 1 act again.
    command<In::KfCommand>(1, 3u);
    command<In::KfCommand>(1, 1u);
    // KF 1 still asks for permission in PC control, since the KF 3 before it has just switched
    // that on.
    EXPECT_EQ(out.take(), (Lines{"setPcControl 1", "isUsbSupported", "freezeKeypad 1"}));
}

// Dispatch ends continuous send before the handler runs, whatever the message.
TEST_F(PcCommsManagerTest, continuousSendEndsBeforeEveryKindOfHandledMessage) {
    using Post = std::function<std::unique_ptr<In::Message>()>;
    // Functions and not ready messages, because posting hands a message over and each one can be
    // used only once.
    const std::pair<const char*, Post> messages[] = {
        {"UsbAttach", [] { return std::make_unique<In::UsbAttach>(); }},
        {"UsbDetach", [] { return std::make_unique<In::UsbDetach>(); }},
        {"KF 3", [] { return std::make_unique<In::KfCommand>(3u); }},
        {"CS", [] { return std::make_unique<In::CsCommand>(0u); }},
        {"NORES", [] { return std::make_unique<In::UnknownCommand>("NORES", ""); }},
    };
    for (const auto& [name, make] : messages) {
        SCOPED_TRACE(name);
        startStreaming(2);
        // Sent from the stream's own port, so the first line is the switch-off itself and no
        // closing line comes before it.
        post(make(), 2);
        manager.processMessage();
        const Lines calls = out.take();
        // Stops here if calls are missing, since the next lines index into the list.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], "setDefaultStreamMode 1");
        EXPECT_EQ(calls[1], "setPcContinuousSendMode 0");
        const Lines lines = sent();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "0 streaming 0");
        EXPECT_FALSE(manager.isEventReportingOn());
        // KF 3 leaves PC control on. Without this reset the next row would see
        // "setDefaultStreamMode 0" and fail.
        manager.resetHostState();
    }
}

// --- unknown names -------------------------------------------------------------------------------

TEST_F(PcCommsManagerTest, unknownNamesInPcControlGoToTheHeadAsReceived) {
    enterPcControl();
    // Shows that no permission is asked in PC control: it would be refused, and the question would
    // be in the calls.
    out.usbSupported = false;
    command<In::UnknownCommand>(2, std::string("hello"), std::string(" 1 2"));
    EXPECT_EQ(out.take(), Lines{"sendPcMessageToAnalogModule 2"});
    // The text is put together again from "$", the name, the arguments with their leading blank,
    // and a line end.
    EXPECT_EQ(out.relayed.back().first, "$hello 1 2\n");
    EXPECT_TRUE(sent().empty());
}

// The start of the name decides, in either case, and the text goes to the head spelled as the host
// wrote it. Outside PC control this needs permission, so the question comes before the relay.
TEST_F(PcCommsManagerTest, headCommandPrefixesAreRelayedKeepingTheirCase) {
    const std::pair<std::string, std::string> cases[] = {
        {"sp", " 1"}, {"AAPCAN", ""}, {"aaZZ", " x"}, {"Zi", ""}, {"RV", "\t7"}, {"XZY", ""},
    };
    for (const auto& [name, arguments] : cases) {
        SCOPED_TRACE(name);
        command<In::UnknownCommand>(1, name, arguments);
        EXPECT_EQ(out.take(), (Lines{"isUsbSupported", "sendPcMessageToAnalogModule 1"}));
        EXPECT_EQ(out.relayed.back().first, "$" + name + arguments + "\n");
        EXPECT_TRUE(sent().empty());
    }
}

// The name would be relayed with permission; without it the host gets the refusal and the head
// gets nothing.
TEST_F(PcCommsManagerTest, unknownNamesOutsidePcControlNeedPermission) {
    out.usbSupported = false;
    command<In::UnknownCommand>(2, std::string("SP"), std::string(" 1"));
    EXPECT_TRUE(out.relayed.empty());
    EXPECT_EQ(sent(), Lines{"2 ?USB IS NOT SUPPORTED"});
}

TEST_F(PcCommsManagerTest, otherNamesAreNotRecognized) {
    // "AVMEMX", "AVME" and "NORESS" are near misses of names the manager knows: those must match
    // whole, not by their beginning.
    for (const std::string name : {"HELLO", "AVMEMX", "AVME", "QQ", "NORESS"}) {
        SCOPED_TRACE(name);
        command<In::UnknownCommand>(1, name, std::string());
        EXPECT_EQ(sent(), Lines{"1 ?NOT RECOGNIZED"});
    }
    EXPECT_TRUE(out.relayed.empty());
}

// The name is known in either case and its arguments are ignored, but no reply is sent, not even
// an error.
TEST_F(PcCommsManagerTest, noresAnswersNothing) {
    command<In::UnknownCommand>(2, std::string("nores"), std::string(" 1"));
    EXPECT_TRUE(sent().empty());
}

TEST_F(PcCommsManagerTest, reusbAnswersThenHandsTheUsbFunctionBack) {
    platform::kernel::DebugCapture capture;
    command<In::UnknownCommand>(1, std::string("ReUsb"), std::string());
    // The reply is queued ahead of the reconnect, so the module comes to it before it gives up the
    // USB connection it would go out on.
    EXPECT_EQ(sent(), (Lines{"1 *", "1 reconnect USB"}));
    // Only the beginning is searched for, because the memory figure after it differs from run to
    // run.
    EXPECT_NE(capture.text().find(L"  PcCommsManager::ReconnectUSB  Available Memory="),
              std::wstring::npos);
}

// The line is sent to the asking port and to RS232. Asked on RS232 itself, it is sent only once.
TEST_F(PcCommsManagerTest, rsprnAnswersOnUsbAndAlwaysOnRs232) {
    command<In::UnknownCommand>(1, std::string("RSPRN"), std::string());
    EXPECT_EQ(sent(), (Lines{"1 *RS232 test\r\n", "2 *RS232 test\r\n"}));
    command<In::UnknownCommand>(2, std::string("rsprn"), std::string());
    EXPECT_EQ(sent(), (Lines{"2 *RS232 test\r\n"}));
}

TEST_F(PcCommsManagerTest, avmemReportsTheMemoryFigures) {
    command<In::UnknownCommand>(2, std::string("avmem"), std::string());
    const Lines lines = sent();
    // The match covers the whole line, with the leading 2 as the port and the blank before the
    // line end included. The figures vary, so only their form is checked: upper-case hex, a
    // reference that may be negative, and two decimals.
    ASSERT_EQ(lines.size(), 1u);
    static const boost::regex format(
        R"(2 \*AvMemStart=0x[0-9A-F]+ AvMemNow=0x[0-9A-F]+ Ref=-?\d+ \d+\.\d\d Precent \n)");
    EXPECT_TRUE(boost::regex_match(lines.front(), format)) << lines.front();
}

TEST_F(PcCommsManagerTest, exappAnswersAndEndsTheProcessWithStatusZero) {
    // In this style the child process runs the test again from its start instead of going on from
    // a fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The command runs in the child process. If it returned, the line after it would end the child
    // with status 1 and the test would fail, so only an exit from within the command gives 0.
    EXPECT_EXIT(
        {
            command<In::UnknownCommand>(1, std::string("EXAPP"), std::string());
            std::_Exit(1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
