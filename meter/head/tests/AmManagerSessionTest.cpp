// Sessions retire stale replies: what a new command session, a stopped stream session, the
// pass-through's session 0 and a disabled manager do to the traffic with the head.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "AmManagerFixture.h"
#include "sim/head/HeadEvents.h"

namespace {

using sim::head::HeadCall;
using Texts = AmManagerFixture::Texts;

class AmManagerSessionTest : public AmManagerFixture {
protected:
    // Blocks until the head has received `count` transactions since the last clear.
    void awaitTransactions(std::size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (head.transactions().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("the head did not receive the commands");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // What reached the head: transactions as their text, power switching as "power 0/1".
    Texts headSaw() const {
        Texts seen;
        for (const HeadCall& call : head.calls()) {
            if (call.kind == HeadCall::Kind::transaction) {
                seen.push_back(call.data);
            } else if (call.kind == HeadCall::Kind::power) {
                seen.push_back("power " + std::to_string(call.value));
            }
        }
        return seen;
    }
};

TEST_F(AmManagerSessionTest, APowerCycleOvertakesQueuedCommandsAndRetiresTheirReplies) {
    startAndIdentify();
    head.holdTransactions();
    manager->startZeroing();
    // ZE is with the head; ZS and ZA wait in the queue.
    awaitTransactions(1);
    manager->saveZeroing();
    manager->abortZeroing();
    manager->powerOffAndOn();
    head.releaseTransactions();
    settle();

    EXPECT_EQ(headSaw(), (Texts{"$ZE\n", "power 0", "power 1", "$ZS\n", "$ZA\n", "$WR 0\n", "$SA\n",
                                "$SR\n", "$AD 77\n"}));
    // The three replies belong to the session before the power cycle (the last of the
    // identification's sessions).
    EXPECT_EQ(debug.count(L"---------------------------------message->sessionId: 3\r\n"), 3u);
    EXPECT_FALSE(debug.contains(L"Zeroing started"));
    // As the start left it: the retired abort reply did not make it "aborted".
    EXPECT_EQ(manager->queryZeroingStatus(), DeviceCommand::zeroInProgress);
}

// A poll right after a start, before the head's answer to ZE, reads the new run as running: not
// the previous run's outcome, and not the "not started" the manager begins with.
TEST_F(AmManagerSessionTest, AStartedZeroingReadsInProgressBeforeTheHeadAnswers) {
    sim::head::HeadTimings timings = head.timings();
    timings.zeroingMs = 0;
    head.setTimings(timings);
    startAndIdentify();
    EXPECT_EQ(manager->queryZeroingStatus(), DeviceCommand::zeroNotStarted);

    head.holdTransactions();
    manager->startZeroing();
    EXPECT_EQ(manager->queryZeroingStatus(), DeviceCommand::zeroInProgress);
    head.releaseTransactions();
    processUntil([&] { return debug.contains(L"Zeroing Status: ZEROING COMPLETED"); });
    EXPECT_EQ(manager->queryZeroingStatus(), DeviceCommand::zeroCompleted);

    head.holdTransactions();
    manager->startZeroing();
    EXPECT_EQ(manager->queryZeroingStatus(), DeviceCommand::zeroInProgress);
    head.releaseTransactions();
    settle();
    EXPECT_EQ(lines({"ZQ", "ZE", "ZQ", "ZQ", "ZE", "ZQ"}), commands());
}

TEST_F(AmManagerSessionTest, StreamDataOfAStoppedSessionIsDropped) {
    // In the head's highest range, so that automatic ranging raises no event.
    head.setValues(sim::head::ValueSequence::constant(25.0));
    startAndIdentify();
    manager->startStream(true);
    settle();
    produceStreamBlock();
    processUntil([&] { return events.samples.size() == 1; });
    EXPECT_DOUBLE_EQ(events.samples[0].value, 25.0);

    produceStreamBlock();
    // The block is on its way to the manager when the stream stops.
    ASSERT_EQ(WaitForSingleObject(manager->queueHandle(), 10000), WAIT_OBJECT_0);
    manager->stopStream();
    manager->processMessage();
    EXPECT_EQ(events.samples.size(), 1u);
    EXPECT_TRUE(debug.contains(L"---------------------------------message->sessionId: -1\r\n"));
}

TEST_F(AmManagerSessionTest, RelayedTextIsAnsweredWhateverTheSession) {
    startAndIdentify();
    manager->powerOffAndOn();
    manager->SendPcMessageToAnalogModule("$VE\n", 2);
    processUntil([&] { return events.relayed.size() == 1; });
    EXPECT_EQ(events.relayed[0], std::make_pair(std::string("*SA1.23\r\n"), 2));
    EXPECT_TRUE(debug.contains(L"SendPcMessageToAnalogModule '$VE\n'\r\n"));
    EXPECT_TRUE(debug.contains(L"PassThrough response:*SA1.23\r\n\r\n"));

    head.failTransactions(1);
    manager->SendPcMessageToAnalogModule("$II\n", 1);
    processUntil([&] { return events.relayed.size() == 2; });
    EXPECT_EQ(events.names.back(), "passThroughFailure");
    EXPECT_EQ(events.relayed[1].second, 1);
    EXPECT_TRUE(debug.contains(L"PC - comms failure:\r\n"));
}

// After a sensor change the manager sends nothing until the head is restarted; only the
// wavelength settings still write to the head.
TEST_F(AmManagerSessionTest, WhileDisabledOnlyTheWavelengthCommandsReachTheHead) {
    startAndIdentify();
    HeadSettings settings = manager->headSettings();
    CalibrationFactors factors = manager->calibrationFactors();
    head.raiseEvents(sim::head::events::sensorChanged);
    processUntil([&] { return events.count("sensorChanged") > 0; });
    head.clearCalls();

    manager->startZeroing();
    EXPECT_EQ(manager->queryZeroingStatus(), DeviceCommand::zeroNotStarted);
    manager->requestDiagnostics(1, 2);
    manager->startStream(true);
    manager->setOffset(0.5);
    manager->powerOffAndOn();
    manager->setHeadPower(false);
    manager->SendPcMessageToAnalogModule("$VE\n", 1);
    settings.range->select(1);
    settings.mode->selectIndex(1);
    factors.thermoOverall->set(1.5, true);
    settings.wavelength->select(1);
    processUntil([&] { return debug.contains(L"wavelength index changed \r\n"); });
    // The head saves the choice and reports it as a setting change.
    awaitTransactions(3);

    EXPECT_EQ(headSaw(), (Texts{"$WI 2\n", "$HC S\n", "$GE\n"}));
}

// A head switched on has forgotten the stream a measurement asked of it: the manager identifies it
// afresh and, once its settings are published, asks for that stream again. Under the host's
// control the host takes the head up itself.
struct SwitchedOnCase {
    const char* name;
    std::function<void(AmManager&)> before;
    bool identified;
    Texts afterRanges;
};

const SwitchedOnCase switchedOnCases[] = {
    {"no measurement", [](AmManager&) {}, true, {}},
    {"with time stamps", [](AmManager& m) { m.startStream(true); }, true, {"$__EV 1\n", "$__TS 2\n"}},
    {"without time stamps", [](AmManager& m) { m.startStream(false); }, true, {"$__EV 1\n"}},
    {"measurement stopped",
     [](AmManager& m) {
         m.startStream(true);
         m.stopStream();
     },
     true, {}},
    {"host control",
     [](AmManager& m) {
         m.startStream(true);
         m.setPcControlMode(true);
     },
     false, {}},
};

void PrintTo(const SwitchedOnCase& c, std::ostream* os) { *os << c.name; }

class HeadSwitchedOn : public AmManagerSessionTest, public testing::WithParamInterface<SwitchedOnCase> {};

TEST_P(HeadSwitchedOn, IsIdentifiedAndGetsTheRunningStreamBack) {
    const SwitchedOnCase& c = GetParam();
    startAndIdentify();
    c.before(*manager);
    settle();
    forget();

    manager->setHeadPower(false);
    manager->setHeadPower(true);
    if (c.identified) {
        processUntil([&] { return events.count("headSettingsChanged") > 0; });
    }
    settle();

    const Texts seen = commands();
    const auto ranges = std::find(seen.begin(), seen.end(), "$AR\n");
    EXPECT_EQ(ranges != seen.end(), c.identified);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "$VE\n"), c.identified ? 1 : 0);
    if (ranges != seen.end()) {
        EXPECT_EQ(Texts(ranges + 1, seen.end()), c.afterRanges);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadSwitchedOn, testing::ValuesIn(switchedOnCases),
                         [](const testing::TestParamInfo<SwitchedOnCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(AmManagerSessionTest, RestartingTheHeadEnablesAndIdentifiesAgain) {
    startAndIdentify();
    head.raiseEvents(sim::head::events::sensorChanged);
    processUntil([&] { return events.count("sensorChanged") > 0; });
    head.setProfile(sim::head::HeadProfile::photodiode());
    head.clearCalls();

    manager->restartHead();
    EXPECT_EQ(manager->headSettings().mode, nullptr);
    EXPECT_EQ(manager->calibrationFactors().thermoOverall, nullptr);
    processUntil([&] { return events.count("headSettingsChanged") > 0; });
    EXPECT_EQ(head.transactions().at(0), "$VE\n");
    EXPECT_EQ(manager->headType(), 5);
    EXPECT_NE(manager->headSettings().filter, nullptr);
}

}  // namespace
