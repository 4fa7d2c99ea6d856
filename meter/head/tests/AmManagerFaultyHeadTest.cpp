// A head that does not let itself be identified: the manager asks again, gives up within its
// deadline and publishes no sensor, and takes the head up once it answers again. The mediator's
// timers are the test's to let fall due.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "AmManagerFixture.h"
#include "meter/head/HeadIdentificationWatch.h"

namespace {

using Watch = HeadIdentificationWatch;

class AmManagerFaultyHeadTest : public AmManagerFixture {
protected:
    // Hands the manager the head's messages until the identification has published, letting
    // each pause before a repeated version question pass; the number of questions repeated.
    int identifyLettingRetriesPass() {
        int retries = 0;
        while (events.count("headSettingsChanged") == 0) {
            processUntil([&] {
                return events.timerRunning(Watch::retryMs) ||
                       events.count("headSettingsChanged") > 0;
            });
            if (events.fireTimer(Watch::retryMs))
                ++retries;
        }
        return retries;
    }

    std::size_t versionQuestions() const {
        const auto sent = head.transactions();
        return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), "$VE\n"));
    }

    // Until the head thread has carried out every command and the manager has handled every reply.
    void drain() {
        while (!manager->headCommandsDone() ||
               WaitForSingleObject(manager->queueHandle(), 0) == WAIT_OBJECT_0) {
            if (WaitForSingleObject(manager->queueHandle(), 10) == WAIT_OBJECT_0) {
                manager->processMessage();
            }
        }
    }

    // Until the unanswered version question has failed and its repetition waits.
    void awaitVersionFailure() {
        processUntil([&] { return events.timerRunning(Watch::retryMs); });
    }
};

struct Fault {
    const char* name;
    std::function<void(sim::head::SimulatedHead&)> apply;
    // Repetitions of the version question until the head answers it.
    int retries;
    // Version exchanges that reach the head: each failed transfer is tried three times.
    std::size_t versionTransactions;
};

// Each fault wears off after a few exchanges; the first exchange, the display's power-down, takes
// its share unnoticed.
const Fault wearingOff[] = {
    {"empty replies", [](sim::head::SimulatedHead& h) { h.dropReplies(4); }, 3, 4},
    {"no dollar", [](sim::head::SimulatedHead& h) { h.replaceReplies("?NO DOLLAR", 3); }, 2, 3},
    {"failed transfers", [](sim::head::SimulatedHead& h) { h.failTransactions(9); }, 2, 7},
};

TEST_F(AmManagerFaultyHeadTest, AnUnansweredVersionQuestionIsAskedAgainUntilTheHeadAnswers) {
    for (const Fault& fault : wearingOff) {
        SCOPED_TRACE(fault.name);
        fault.apply(head);
        start();
        EXPECT_EQ(identifyLettingRetriesPass(), fault.retries);
        EXPECT_EQ(versionQuestions(), fault.versionTransactions);
        EXPECT_NE(manager->headSettings().mode, nullptr) << "the thermopile is identified";
        EXPECT_EQ(manager->headType(), 2);
        EXPECT_EQ(debug.count(L"head not identified: going on without it\r\n"), 0u);
        manager.reset();
        forget();
    }
}

TEST_F(AmManagerFaultyHeadTest, AHeadThatNeverAnswersIsPublishedAsNoSensorAtTheDeadline) {
    head.setUnresponsive(true);
    start();
    awaitVersionFailure();
    ASSERT_TRUE(events.fireTimer(Watch::retryMs));
    awaitVersionFailure();
    EXPECT_EQ(events.count("headSettingsChanged"), 0u);
    ASSERT_TRUE(events.fireTimer(Watch::deadlineMs));
    EXPECT_EQ(events.count("headSettingsChanged"), 1u);
    EXPECT_EQ(manager->headSettings().mode, nullptr);
    EXPECT_EQ(manager->headSettings().range, nullptr);
    EXPECT_EQ(manager->headType(), 1) << "no sensor";
    EXPECT_FALSE(manager->isPowerHead());
    EXPECT_EQ(debug.count(L"head not identified: going on without it\r\n"), 1u);
}

TEST_F(AmManagerFaultyHeadTest, AHeadGivenUpOnIsTakenUpAsANewSensorOnceItAnswers) {
    head.setUnresponsive(true);
    start();
    awaitVersionFailure();
    ASSERT_TRUE(events.fireTimer(Watch::deadlineMs));
    // Still silent: the regular question fails and the meter stays without a head.
    ASSERT_TRUE(events.fireTimer(Watch::probeMs));
    processUntil([&] { return debug.count(L"AM comms failure\r\n") >= 2; });
    EXPECT_EQ(events.count("sensorChanged"), 0u);

    head.setUnresponsive(false);
    head.clearCalls();
    ASSERT_TRUE(events.fireTimer(Watch::probeMs));
    processUntil([&] { return events.count("sensorChanged") > 0; });
    EXPECT_EQ(debug.count(L"head answers again\r\n"), 1u);
    EXPECT_FALSE(events.timerRunning(Watch::probeMs)) << "no more regular questions";
    // Taken up as a newly plugged head: nothing goes to it until the mediator restarts it...
    manager->startZeroing();
    EXPECT_EQ(head.transactions(), (Texts{"$VE\n"}));
    // ... and the restart identifies it.
    manager->restartHead();
    processUntil([&] { return events.count("headSettingsChanged") > 1; });
    EXPECT_NE(manager->headSettings().mode, nullptr);
    EXPECT_EQ(manager->headType(), 2);
}

// A head stuck in its loader answers its version but nothing of the identification: it is given
// up on once, with its firmware error, and not asked again (that would only repeat the attempt).
TEST_F(AmManagerFaultyHeadTest, AHeadThatAnswersOnlyItsVersionIsGivenUpOnOnce) {
    head.startInLoader();
    start();
    processUntil([&] { return events.count("firmwareError") > 0; });
    drain();
    EXPECT_EQ(events.count("headSettingsChanged"), 0u);
    ASSERT_TRUE(events.fireTimer(Watch::deadlineMs));
    EXPECT_EQ(events.count("headSettingsChanged"), 1u);
    EXPECT_EQ(manager->headSettings().mode, nullptr);
    EXPECT_FALSE(events.timerRunning(Watch::probeMs));
    EXPECT_FALSE(events.timerRunning(Watch::retryMs));
}

TEST_F(AmManagerFaultyHeadTest, AHeadGivenUpOnIsNotAskedWhileTheHostControlsIt) {
    head.setUnresponsive(true);
    start();
    awaitVersionFailure();
    ASSERT_TRUE(events.fireTimer(Watch::deadlineMs));
    head.setUnresponsive(false);
    manager->setPcControlMode(true);
    head.clearCalls();
    ASSERT_TRUE(events.fireTimer(Watch::probeMs));
    // The mode commands reach the head thread, the version question does not.
    manager->setPcControlMode(false);
    ASSERT_TRUE(events.fireTimer(Watch::probeMs));
    processUntil([&] { return events.count("sensorChanged") > 0; });
    EXPECT_EQ(head.transactions(), (Texts{"$VE\n"}));
}

}  // namespace
