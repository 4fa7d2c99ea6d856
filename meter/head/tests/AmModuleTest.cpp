/*
 * Runs an AmModule thread against a simulated head and checks it from both ends: the messages it
 * posts and the calls the head records. A typical test lets the thread settle, arms a fault, an
 * event or a stream block in the head, sends a command and then reads the answers in order. Arming
 * comes before sending, because the module works on its own thread and could finish the exchange
 * first. Where a test must show that nothing more was posted, it reads up to a marker message,
 * which arrives after the work queued before it.
 */
#include <gtest/gtest.h>

#include "HeadLinkFixture.h"
#include "platform/kernel/KernelObject.h"
#include "sim/head/HeadEvents.h"

namespace {

namespace events = sim::head::events;
using sim::head::HeadCall;
using Kinds = std::vector<std::string>;
using Texts = std::vector<std::string>;

class AmModuleTest : public HeadLinkFixture {};

// What the head saw, as short texts: "mode 0", "$GU\n", "power 1", "read <block>".
Texts describe(const std::vector<HeadCall>& calls) {
    Texts texts;
    for (const HeadCall& call : calls) {
        // Mode and power calls carry their state as a number, so their texts end in 0 or 1. A
        // transaction is given as its bare bytes, so it can be compared with the command text,
        // line end included.
        switch (call.kind) {
            case HeadCall::Kind::setStreaming:
                texts.push_back("mode " + std::to_string(call.value));
                break;
            case HeadCall::Kind::power:
                texts.push_back("power " + std::to_string(call.value));
                break;
            case HeadCall::Kind::streamRead:
                texts.push_back("read " + call.data);
                break;
            case HeadCall::Kind::transaction:
                texts.push_back(call.data);
                break;
        }
    }
    return texts;
}

TEST_F(AmModuleTest, ExchangesCommandsAndReceivesStreamedBlocks) {
    // In the head's highest range, so that automatic ranging raises no event.
    head.setValues(sim::head::ValueSequence::constant(25.0));
    startModule();
    send<ToAmModule::VeCommand>(3);
    // The session given here, 7, comes back on the stream data further down, while the version
    // answer carries 3 from its own command.
    send<ToAmModule::StartStreamData>(0, 7);
    auto& version = expect<FromAmModule::VeResponse>("VeResponse");
    EXPECT_EQ(version.sessionId, 3);
    EXPECT_FALSE(version.payload.downloadMode);
    // The simulated head answers *SA1.23, and the version is held as a whole number of hundredths,
    // so 1.23 reads as 123.
    EXPECT_EQ(version.payload.version, 123);
    EXPECT_TRUE(receiveUpToMarker().empty());

    // The head switched on at start and streams again now that no command runs.
    awaitStreamingAgain();
    EXPECT_TRUE(head.powered());
    // The block is produced after streaming has resumed, because the module turns streaming off
    // while a command runs.
    head.produceStreamBlock();
    auto& data = expect<FromAmModule::StreamData>("StreamData");
    EXPECT_EQ(data.sessionId, 7);
    EXPECT_EQ(data.text, "*2.50000E+001\n");
    EXPECT_GT(data.receiveTime, 0);

    EXPECT_TRUE(debug.contains(L"Thread 'AM' (0x"));
    // The log adds its own CR LF after the logged text, so the line feed of the command stays
    // visible in front of it, and the reply shows two line ends.
    EXPECT_TRUE(debug.contains(L"Sending: $VE\n\r\n"));
    EXPECT_TRUE(debug.contains(L"Received: *SA1.23\r\n\r\n"));
    EXPECT_TRUE(debug.contains(L"m_streamDataToManager = true;\r\n"));
}

TEST_F(AmModuleTest, ThreeFailedWritesEndInNoReply) {
    startModuleAndSettle();
    // Three failures use up all the tries of one command. With two, the third try would still
    // bring a version, as the next test shows.
    head.failTransactions(3);
    send<ToAmModule::VeCommand>(4);
    auto& failure = expect<FromAmModule::CommunicationFailure>("CommunicationFailure");
    // Code 1 stands for an exchange that failed on all its tries. A reply that came but could not
    // be parsed gives code 2, and a failed stream read gives code 3.
    EXPECT_EQ(failure.code, 1);
    EXPECT_EQ(failure.sessionId, 4);
    EXPECT_EQ(head.transactions(), (Texts{"$VE\n", "$VE\n", "$VE\n"}));
    EXPECT_EQ(debug.count(L"AmModule write/read failed. Error: 31\r\n"), 3u);
    EXPECT_FALSE(debug.contains(L"looper"));
}

TEST_F(AmModuleTest, ThirdTryCompletesTheCommand) {
    startModuleAndSettle();
    head.failTransactions(2);
    send<ToAmModule::VeCommand>(4);
    EXPECT_EQ(expect<FromAmModule::VeResponse>("VeResponse").payload.version, 123);
    // Failed tries are recorded by the head too, so two failures and one success make three
    // transactions.
    EXPECT_EQ(head.transactions().size(), 3u);
    EXPECT_TRUE(debug.contains(L"looper----------------------------------------: 3\n"));
}

// Trying again is for exchanges that fail, not for replies that say no. Each of these texts
// arrives without an exchange error, so $HI goes out once and the failure has code 2 at once.
TEST_F(AmModuleTest, ErrorAndUnreadableRepliesFailAtOnce) {
    startModuleAndSettle();
    for (const char* reply : {"?NO DOLLAR", "?NO CR", "#!?"}) {
        // The record is emptied in each round, or the second round would already see two $HI
        // transactions.
        head.clearCalls();
        head.replaceReplies(reply, 1);
        send<ToAmModule::HiCommand>(6);
        auto& failure = expect<FromAmModule::CommunicationFailure>("CommunicationFailure");
        EXPECT_EQ(failure.code, 2) << reply;
        EXPECT_EQ(failure.sessionId, 6);
        EXPECT_EQ(head.transactions(), (Texts{"$HI\n"})) << reply;
    }
}

// An exchange that succeeds but brings no text counts as an unparsable reply, code 2, and not as a
// failed write, code 1.
TEST_F(AmModuleTest, AnEmptyAnswerLeavesNothingToParse) {
    startModuleAndSettle();
    head.dropReplies(1);
    send<ToAmModule::VeCommand>(2);
    EXPECT_EQ(expect<FromAmModule::CommunicationFailure>("CommunicationFailure").code, 2);
}

// The reply to $GU announces events, so the module runs $GE inside the handling of $GU. The event
// answer is therefore posted first and has session 0, since no client asked for it, while the
// range answer keeps session 5.
TEST_F(AmModuleTest, EventMarkerFetchesEventsBeforeTheCommandCompletes) {
    startModuleAndSettle();
    head.raiseEventsAtNextCommand(events::settingChanged | events::filterChanged);
    send<ToAmModule::GuCommand>(5);
    auto& fetched = expect<FromAmModule::GeResponse>("GeResponse");
    EXPECT_EQ(fetched.sessionId, 0);
    EXPECT_FALSE(fetched.payload.sensorChanged);
    EXPECT_FALSE(fetched.payload.rangeChanged);
    EXPECT_TRUE(fetched.payload.settingChanged);
    EXPECT_TRUE(fetched.payload.filterChanged);
    auto& range = expect<FromAmModule::GuResponse>("GuResponse");
    EXPECT_EQ(range.sessionId, 5);
    EXPECT_EQ(range.payload, 0);
    EXPECT_EQ(head.transactions(), (Texts{"$GU\n", "$GE\n"}));
    // Fetching the events with $GE also clears them in the head.
    EXPECT_EQ(head.pendingEvents(), 0u);
}

// With PC control on, an announced event is left alone: no $GE follows $GU, and the event stays
// pending in the head. The mode message is queued first, so it is in force when the command runs.
TEST_F(AmModuleTest, NoEventFetchInPcControlMode) {
    startModuleAndSettle();
    send<ToAmModule::PcControlMode>(0, true);
    head.raiseEventsAtNextCommand(events::settingChanged);
    send<ToAmModule::GuCommand>(5);
    EXPECT_EQ(expect<FromAmModule::GuResponse>("GuResponse").sessionId, 5);
    EXPECT_EQ(head.transactions(), (Texts{"$GU\n"}));
    EXPECT_EQ(head.pendingEvents(), events::settingChanged);
}

// Streaming is switched off once before the outer command and on once after the nested fetch. A
// nested fetch that did its own switching would show up as extra mode entries between $GU and $GE
// or after $GE.
TEST_F(AmModuleTest, StreamingIsOffAroundACommandAndItsNestedFetch) {
    startModuleAndSettle();
    head.raiseEventsAtNextCommand(events::rangeChanged);
    send<ToAmModule::GuCommand>(5);
    expect<FromAmModule::GeResponse>("GeResponse");
    expect<FromAmModule::GuResponse>("GuResponse");
    // The answers are posted before streaming is back on, so the record is read after this wait.
    // Without it the closing "mode 1" could be missing.
    awaitStreamingAgain();
    EXPECT_EQ(describe(head.calls()), (Texts{"mode 0", "$GU\n", "$GE\n", "mode 1"}));
}

TEST_F(AmModuleTest, WithoutDefaultStreamingCommandsSwitchNothing) {
    startModuleAndSettle();
    send<ToAmModule::DefaultStreamMode>(0, false);
    send<ToAmModule::GuCommand>(5);
    expect<FromAmModule::GuResponse>("GuResponse");
    // The head sees one "mode 0" ahead of $GU and no "mode 1" behind it, so streaming stays off
    // after the answer.
    EXPECT_EQ(describe(head.calls()), (Texts{"mode 0", "$GU\n"}));
    EXPECT_FALSE(head.streaming());
}

TEST_F(AmModuleTest, PowerOffAndOnLeavesStreamingOffUntilTheNextCommand) {
    startModuleAndSettle();
    EXPECT_TRUE(head.streaming());
    send<ToAmModule::PowerOffAndOn>(8);
    // The test reads no answer to this message, so it waits until the head has recorded the three
    // calls: streaming off, power off and power on.
    ASSERT_TRUE(head.awaitCalls(3));
    EXPECT_EQ(describe(head.calls()), (Texts{"mode 0", "power 0", "power 1"}));
    EXPECT_FALSE(head.streaming());
    EXPECT_TRUE(head.powered());

    head.clearCalls();
    send<ToAmModule::GuCommand>(9);
    expect<FromAmModule::GuResponse>("GuResponse");
    awaitStreamingAgain();
    // The command switches streaming off although it is off already, and switches it on
    // afterwards. That is how streaming comes back after the power cycle.
    EXPECT_EQ(describe(head.calls()), (Texts{"mode 0", "$GU\n", "mode 1"}));
}

TEST_F(AmModuleTest, SetAMPowerSwitchesTheHeadOff) {
    startModuleAndSettle();
    sendAlert<ToAmModule::SetAMPower>(3, false);
    send<ToAmModule::GuCommand>(4);
    // Without power every try fails.
    EXPECT_EQ(expect<FromAmModule::CommunicationFailure>("CommunicationFailure").code, 1);
    EXPECT_FALSE(head.powered());
    EXPECT_FALSE(board.headPowered());
}

TEST_F(AmModuleTest, AlertCommandOvertakesQueuedCommands) {
    startModuleAndSettle();
    // Holding the exchange keeps the thread busy with VE, so the next three messages must wait in
    // their queues together. On release the running VE finishes first, then the alert HI goes
    // ahead of II and HT, which were sent before it.
    head.holdTransactions();
    send<ToAmModule::VeCommand>(1);
    // The thread is inside the VE exchange while the rest queue up.
    ASSERT_TRUE(head.awaitCalls(2));
    send<ToAmModule::IiCommand>(1);
    send<ToAmModule::HtCommand>(1);
    sendAlert<ToAmModule::HiCommand>(2);
    head.releaseTransactions();
    EXPECT_EQ(receiveUpToMarker(), (Kinds{"VeResponse", "HiResponse", "IiResponse", "HtResponse"}));
}

TEST_F(AmModuleTest, CommandsQueuedTogetherAreHandledInOrder) {
    startModuleAndSettle();
    send<ToAmModule::IiCommand>(1);
    send<ToAmModule::HiCommand>(1);
    send<ToAmModule::HtCommand>(1);
    EXPECT_EQ(receiveUpToMarker(), (Kinds{"IiResponse", "HiResponse", "HtResponse"}));
    // The marker is the last message received and the three answers stand before it, so the first
    // answer is fourth from the end. The cast to a reference throws std::bad_cast if another type
    // is there.
    auto& serial = dynamic_cast<FromAmModule::IiResponse&>(*received[received.size() - 4]);
    EXPECT_EQ(serial.payload, "104233");
}

TEST_F(AmModuleTest, DestructionStopsAndJoinsTheThread) {
    // The count is taken before the module starts, so an equal count at the end means that what
    // was opened since then has been closed.
    std::size_t handlesBefore = platform::kernel::openHandleCount();
    startModuleAndSettle();
    // Commands still queued when the module goes are handled or deleted with the queue.
    for (int i = 0; i < 5; ++i) {
        send<ToAmModule::HiCommand>(1);
    }
    module.reset();
    // The thread closed the stream-ready event itself; the driver, the queues and the thread
    // handle went with the module.
    EXPECT_EQ(platform::kernel::openHandleCount(), handlesBefore);
}

// With a persistent marker the replies to $GE announce events again, so each fetch would start
// another one without end. The bound stops this: with the 8 named in the log line there are 8
// event answers and then the range answer, 9 messages, and likewise $GU plus 8 $GE, 9
// transactions.
TEST_F(AmModuleTest, NestedEventFetchesStopAtTheBound) {
    startModuleAndSettle();
    head.setPersistentEventMarker(true);
    head.raiseEventsAtNextCommand(events::settingChanged);
    send<ToAmModule::GuCommand>(5);
    Kinds kinds;
    // The test for an empty list comes first because back() must not be called on an empty vector.
    while (kinds.empty() || kinds.back() != "GuResponse") {
        receive();
        kinds.push_back(recorder.kinds.back());
    }
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(AmModule::maxEventFetchDepth) + 1);
    EXPECT_EQ(head.transactions().size(),
              static_cast<std::size_t>(AmModule::maxEventFetchDepth) + 1);
    EXPECT_EQ(
        debug.count(L"AmModule: events still signalled after 8 nested fetches, marker ignored\r\n"),
        1u);
}

TEST_F(AmModuleTest, SettingCommandsAreFollowedByTheirSave) {
    startModuleAndSettle();
    // Each case pairs a command with the texts the head should get. The follow-up depends on the
    // command and sometimes on its value: ET 3 is saved with $HC S but ET 0 is not, MM 3 is saved
    // but MM 1 is not, and DS is followed by $IC. The 777 given to CQ does not appear in what is
    // sent.
    const std::vector<std::pair<std::function<void()>, Texts>> cases = {
        {[&] { send<ToAmModule::EtCommand>(1, 3); }, {"$ET 3\n", "$HC S\n"}},
        {[&] { send<ToAmModule::EtCommand>(1, 0); }, {"$ET 0\n"}},
        {[&] { send<ToAmModule::MmCommand>(1, 1); }, {"$MM 1\n"}},
        {[&] { send<ToAmModule::MmCommand>(1, 3); }, {"$MM 3\n", "$HC S\n"}},
        {[&] { send<ToAmModule::WnCommand>(1, 0); }, {"$WN 0\n", "$HC S\n"}},
        {[&] { send<ToAmModule::WiCommand>(1, 2); }, {"$WI 2\n", "$HC S\n"}},
        {[&] { send<ToAmModule::DsCommand>(1, 5); }, {"$DS 5\n", "$IC\n"}},
        {[&] { send<ToAmModule::MaCommand>(1, 0); }, {"$MA 0\n"}},
        {[&] { send<ToAmModule::CqCommand>(1, 0, 777); }, {"$CQ 0\n"}},
        {[&] { send<ToAmModule::AqCommand>(1, 2); }, {"$AQ 2\n", "$HC S\n"}},
        {[&] { send<ToAmModule::EpCommand>(1, 1200); }, {"$EP 1200\n", "$HC S\n"}},
    };
    for (const auto& [sendCommand, expected] : cases) {
        head.clearCalls();
        sendCommand();
        // Reading up to the marker makes sure the command and its follow-up are finished before
        // the transactions are compared.
        receiveUpToMarker();
        Texts sent;
        for (const std::string& text : head.transactions()) {
            // The head reports the change it made; the fetch of that event is not the save.
            if (text != "$GE\n" && text != "$RR\n") {
                sent.push_back(text);
            }
        }
        EXPECT_EQ(sent, expected);
    }
}

TEST_F(AmModuleTest, AFailedSettingPostsOnlyItsFailure) {
    startModuleAndSettle();
    head.replaceReplies("?BAD PARAMETER", 1);
    send<ToAmModule::EtCommand>(12, 3);
    auto& failure = expect<FromAmModule::CommunicationFailure>("CommunicationFailure");
    EXPECT_EQ(failure.sessionId, 12);
    EXPECT_EQ(failure.code, 2);
    EXPECT_TRUE(receiveUpToMarker().empty());
    // After the refused $ET 3 the save $HC S is left out, as it would store a setting that was not
    // made. $RR still goes out, but posts no message.
    EXPECT_EQ(head.transactions(), (Texts{"$ET 3\n", "$RR\n"}));
}

TEST_F(AmModuleTest, PassThroughGoesByteForByteAndKeepsItsPort) {
    startModuleAndSettle();
    auto command = std::make_unique<ToAmModule::PassThroughCommand>("$VE");
    // The port is set before the command is moved into the module, since the pointer is empty
    // afterwards. It comes back on the answer and on the failure, so the sender can be found
    // again.
    command->port = 2;
    module->sendMessage(std::move(command));
    auto& response = expect<FromAmModule::PassThroughResponse>("PassThroughResponse");
    EXPECT_EQ(response.port, 2);
    EXPECT_EQ(response.sessionId, 0);
    EXPECT_EQ(response.text, "*SA1.23\r\n");
    // The text has no line feed, unlike the $VE sent for a VeCommand: pass-through adds nothing.
    EXPECT_EQ(head.transactions(), (Texts{"$VE"}));
    EXPECT_TRUE(debug.contains(L"->PassThrough command + response:$VE *SA1.23\r\n\r\n"));

    // One failure is enough, because pass-through commands are not tried again. The two
    // transactions at the end are $VE and the single $II.
    head.failTransactions(1);
    auto failing = std::make_unique<ToAmModule::PassThroughCommand>("$II");
    failing->port = 1;
    module->sendMessage(std::move(failing));
    auto& failure =
        expect<FromAmModule::PassThroughCommunicationFailure>("PassThroughCommunicationFailure");
    EXPECT_EQ(failure.port, 1);
    EXPECT_TRUE(debug.contains(L"PassThrough command $II failed: GetLastError: 31\r\n"));
    EXPECT_EQ(head.transactions().size(), 2u);
}

// One routing case: the modes, the block the head hands out, and the messages it gives.
struct RoutingCase {
    bool pcControl;
    bool continuousSend;
    // Chooses between StartStreamData and StopStreamData before the block is queued.
    bool toManager;
    // A leading # announces events and a leading @ does not; a reading may follow either one.
    std::string block;
    Kinds kinds;
};

// Outside PC control a # brings an event fetch, and a reading goes to the manager, to the PC, to
// both or to neither, as the two other flags say. Under PC control no events are fetched and
// readings go to the PC alone, even with continuous sending off. The leading character is removed
// before the reading is passed on.
TEST_F(AmModuleTest, StreamBlocksAreRoutedByTheModes) {
    startModuleAndSettle();
    const std::vector<RoutingCase> cases = {
        {false, false, true, "", {}},
        {false, false, true, "#", {"GeResponse"}},
        {false, false, true, "@", {}},
        // Events announced, readings carried all the same.
        {false, false, true, "#*1.0\r\n", {"GeResponse", "StreamData"}},
        {false, false, true, "@*1.0\r\n", {"StreamData"}},
        {false, false, false, "@*1.0\r\n", {}},
        {false, true, true, "#*1.0\r\n", {"GeResponse", "StreamData", "PcStreamData"}},
        {false, true, false, "#*1.0\r\n", {"GeResponse", "PcStreamData"}},
        {false, true, true, "@*1.0\r\n", {"StreamData", "PcStreamData"}},
        {false, true, false, "@*1.0\r\n", {"PcStreamData"}},
        {true, false, true, "#", {}},
        {true, false, true, "@", {}},
        {true, false, true, "#*1.0\r\n", {"PcStreamData"}},
        {true, true, true, "@*1.0\r\n", {"PcStreamData"}},
    };
    for (const RoutingCase& c : cases) {
        // Modes stay in the module from one case to the next, so each case sets all three.
        send<ToAmModule::PcControlMode>(0, c.pcControl);
        send<ToAmModule::PcContinuousSendMode>(0, c.continuousSend);
        if (c.toManager) {
            send<ToAmModule::StartStreamData>(0, 7);
        } else {
            send<ToAmModule::StopStreamData>(0);
        }
        // Reading to the marker shows that the mode messages have been handled before the block is
        // queued; otherwise it could be routed by the modes of the previous case.
        ASSERT_TRUE(receiveUpToMarker().empty());
        std::size_t first = received.size();
        head.queueStreamBlock(c.block);
        EXPECT_EQ(receiveUpToMarker(), c.kinds)
            << "block '" << c.block << "' control " << c.pcControl << " continuous "
            << c.continuousSend;
        for (std::size_t i = first; i < received.size(); ++i) {
            // The pointer cast gives null for other message types, such as event answers and the
            // marker, so they are passed over.
            if (auto* data = dynamic_cast<FromAmModule::StreamData*>(received[i].get())) {
                EXPECT_EQ(data->sessionId, 7);
                EXPECT_EQ(data->text, "*1.0\r\n");
            }
            if (auto* data = dynamic_cast<FromAmModule::PcStreamData*>(received[i].get())) {
                EXPECT_EQ(data->sessionId, 0);
                EXPECT_EQ(data->text, "*1.0\r\n");
            }
        }
    }
}

TEST_F(AmModuleTest, AFailedStreamReadIsReportedOnce) {
    startModuleAndSettle();
    send<ToAmModule::StartStreamData>(0, 3);
    ASSERT_TRUE(receiveUpToMarker().empty());
    head.failStreamReads(1);
    head.queueStreamBlock("@*2.0\r\n");
    // The failed read does not lose the block: the failure is posted once and a later read
    // delivers the reading. With the marker last, the failure is third from the end.
    EXPECT_EQ(receiveUpToMarker(), (Kinds{"CommunicationFailure", "StreamData"}));
    auto& failure =
        dynamic_cast<FromAmModule::CommunicationFailure&>(*received[received.size() - 3]);
    EXPECT_EQ(failure.code, 3);
    EXPECT_EQ(failure.sessionId, 0);
    EXPECT_TRUE(debug.contains(L"Stream read failed - GetLastError 31\r\n"));
}

TEST_F(AmModuleTest, EventSignalOnTheStreamFetchesEvents) {
    startModuleAndSettle();
    // No command is sent, so the announcement can reach the module through the stream alone, and
    // the fetch it starts has session 0.
    head.raiseEvents(events::rangeChanged);
    auto& fetched = expect<FromAmModule::GeResponse>("GeResponse");
    EXPECT_EQ(fetched.sessionId, 0);
    EXPECT_TRUE(fetched.payload.rangeChanged);
    EXPECT_EQ(head.pendingEvents(), 0u);
}

}  // namespace

namespace {

TEST(AmModuleWithoutHead, TheThreadStopsAtTheFatalCheckOfTheOpen) {
    // Declared outside the inner block so that it outlives the module. Destroying the module joins
    // its thread, so the log is complete when it is checked.
    platform::kernel::DebugCapture debug;
    {
        AmModule module;
    }
    EXPECT_TRUE(debug.contains(L"Thread 'AM' (0x"));
    // The expected text stops before the line number, so the check survives edits that move the
    // failing line.
    EXPECT_TRUE(debug.contains(L"FAILED: 'anm::openAnalogModule()' == INVALID_HANDLE_VALUE with "
                               L"GetLastError() == 2 in 'AmModule' at line "));
}

}  // namespace
