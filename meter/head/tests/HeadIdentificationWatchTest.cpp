// The watch over a head's identification on its own: which version questions it asks, when it
// gives up, and how a head given up on is taken up again.

#include <gtest/gtest.h>

#include "RecordingEvents.h"
#include "meter/head/HeadIdentificationWatch.h"

namespace {

using Watch = HeadIdentificationWatch;

class HeadIdentificationWatchTest : public testing::Test {
protected:
    HeadIdentificationWatchTest()
        : watch(timers, {[this] { ++questions; }, [this] { ++givenUp; }}) {}

    RecordingEvents timers;
    int questions = 0;
    int givenUp = 0;
    Watch watch;
};

TEST_F(HeadIdentificationWatchTest, AFailedVersionQuestionIsAskedAgainAfterThePause) {
    watch.start();
    EXPECT_FALSE(timers.timerRunning(Watch::retryMs)) << "nothing failed yet";
    watch.versionFailed();
    EXPECT_EQ(questions, 0) << "not at once";
    ASSERT_TRUE(timers.fireTimer(Watch::retryMs));
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(timers.timerRunning(Watch::retryMs)) << "once per failure";
    watch.versionFailed();
    ASSERT_TRUE(timers.fireTimer(Watch::retryMs));
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(watch.versionAnswered());
    EXPECT_EQ(givenUp, 0);
}

TEST_F(HeadIdentificationWatchTest, AHeadThatNeverAnswersIsGivenUpOnAndAskedAgainNowAndThen) {
    watch.start();
    watch.versionFailed();
    ASSERT_TRUE(timers.fireTimer(Watch::retryMs));
    // Failed questions are no progress: the deadline stays where the start put it.
    watch.headAnswered();
    ASSERT_TRUE(timers.fireTimer(Watch::deadlineMs));
    EXPECT_EQ(givenUp, 1);
    EXPECT_TRUE(watch.givenUp());
    EXPECT_EQ(questions, 1);
    for (int probe = 1; probe <= 3; ++probe) {
        ASSERT_TRUE(timers.fireTimer(Watch::probeMs)) << probe;
        // A failure while given up asks nothing beside the regular questions.
        watch.versionFailed();
        EXPECT_FALSE(timers.timerRunning(Watch::retryMs));
    }
    EXPECT_EQ(questions, 4);
    EXPECT_EQ(givenUp, 1);
}

TEST_F(HeadIdentificationWatchTest, AHeadThatAnsweredItsVersionButWentNoFurtherIsNotAskedAgain) {
    watch.start();
    EXPECT_FALSE(watch.versionAnswered());
    watch.headAnswered();
    ASSERT_TRUE(timers.fireTimer(Watch::deadlineMs));
    EXPECT_EQ(givenUp, 1);
    EXPECT_TRUE(watch.givenUp());
    EXPECT_FALSE(timers.timerRunning(Watch::probeMs));
    EXPECT_FALSE(timers.timerRunning(Watch::retryMs));
    EXPECT_EQ(questions, 0);
}

TEST_F(HeadIdentificationWatchTest, AnAnswerAfterGivingUpTakesTheHeadUpAndEndsTheQuestions) {
    watch.start();
    ASSERT_TRUE(timers.fireTimer(Watch::deadlineMs));
    // What the going on without a head publishes does not end the regular questions.
    watch.identified();
    EXPECT_TRUE(timers.timerRunning(Watch::probeMs));
    EXPECT_TRUE(watch.versionAnswered());
    EXPECT_FALSE(watch.givenUp());
    EXPECT_FALSE(timers.timerRunning(Watch::probeMs));
    EXPECT_FALSE(timers.timerRunning(Watch::deadlineMs));
}

TEST_F(HeadIdentificationWatchTest, AnIdentifiedHeadIsNoLongerWatched) {
    watch.start();
    EXPECT_FALSE(watch.versionAnswered());
    watch.headAnswered();
    EXPECT_TRUE(timers.timerRunning(Watch::deadlineMs));
    watch.identified();
    EXPECT_FALSE(timers.timerRunning(Watch::deadlineMs));
    // A failure of a later command is not the version's.
    watch.versionFailed();
    EXPECT_FALSE(timers.timerRunning(Watch::retryMs));
    EXPECT_FALSE(watch.givenUp());
}

TEST_F(HeadIdentificationWatchTest, StoppingEndsEveryQuestion) {
    struct Case {
        const char* name;
        void (*before)(Watch&, RecordingEvents&);
    };
    const Case cases[] = {
        {"while asking", [](Watch& w, RecordingEvents&) { w.versionFailed(); }},
        {"while identifying", [](Watch& w, RecordingEvents&) { w.versionAnswered(); }},
        {"given up", [](Watch&, RecordingEvents& t) { t.fireTimer(Watch::deadlineMs); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEvents timers;
        Watch watch(timers, {[] {}, [] {}});
        watch.start();
        c.before(watch, timers);
        watch.stop();
        EXPECT_FALSE(timers.timerRunning(Watch::retryMs));
        EXPECT_FALSE(timers.timerRunning(Watch::deadlineMs));
        EXPECT_FALSE(timers.timerRunning(Watch::probeMs));
        EXPECT_FALSE(watch.givenUp());
    }
}

}  // namespace
