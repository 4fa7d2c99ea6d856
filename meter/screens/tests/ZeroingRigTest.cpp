// The zeroing screen end to end on the screen rig: what it says for each kind of head, the
// simulated head's outcomes as the once-a-second poll finds them, Save and Abort, what leaving the
// screen does to a zeroing, and the ZE, ZQ, ZA and ZS commands that reach the head.

#include <gtest/gtest.h>

#include <string>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/MeasurementRigSteps.h"

namespace {

using screentest::narrow;
using screentest::RigOptions;
using screentest::ScreenRig;
using sim::head::HeadProfile;

const std::wstring pressStart = L"Press Start to begin zeroing.\n";
const std::wstring takesHalfAMinute = L"Zeroing takes about 30 seconds.";
const std::wstring inProgress = L"Zeroing in progress.";
const std::wstring completed = L"Zeroing completed successfully.";
const std::wstring failed = L"Zeroing failed.";
const std::wstring aborted = L"Zeroing aborted by the user.";
const std::wstring saved = L"The new zero values have been saved to the instrument.";

HeadProfile withTypeCode(HeadProfile head, std::string code) {
    head.typeCode = std::move(code);
    return head;
}

class ZeroingScreenRig : public testing::Test {
protected:
    void open(RigOptions options = {}) {
        rig.emplace(std::move(options));
        rig->requestScreen(Ui::zeroingScreen);
        ASSERT_EQ(rig->shownScreen(), Ui::zeroingScreen);
    }
    std::wstring state() const {
        const Ui::ScreenParam* p = rig->latest(ScreenKey::ZeroingState);
        const auto* text = p ? p->value.get<Ui::UiString>() : nullptr;
        return text ? text->text() : L"<absent>";
    }
    std::wstring startAbort() const {
        const Ui::ScreenParam* p = rig->latest(ScreenKey::StartAbortCommand);
        const auto* c = p ? p->value.get<Ui::Command>() : nullptr;
        return c ? c->caption : L"<absent>";
    }
    // The Save command's index, or -100 while the screen offers none.
    int save() const {
        const Ui::ScreenParam* p = rig->latest(ScreenKey::SaveCommand);
        const auto* c = p ? p->value.get<boost::optional<Ui::Command>>() : nullptr;
        return c && *c ? (*c)->index : -100;
    }
    // Forgets the head's calls once every command already sent has reached it, so that a poll in
    // flight is not counted as one sent after the step that follows.
    void clearHeadCalls() {
        ASSERT_TRUE(rig->awaitHeadThread());
        rig->head().clearCalls();
    }
    void pressStartAbort() { rig->select(rig->commandIndex(ScreenKey::StartAbortCommand)); }
    void start() {
        clearHeadCalls();
        pressStartAbort();
        ASSERT_TRUE(rig->awaitHeadCommand("$ZE"));
        ASSERT_EQ(state(), inProgress);
        ASSERT_EQ(startAbort(), L"Abort");
    }
    // Seconds of polling until the screen shows something other than progress (at most `limit`).
    void pollWhileInProgress(int limit = 5) {
        for (int second = 0; second < limit && state() == inProgress; ++second) {
            rig->advance(1000);
            // The head answers the poll on its own thread; the screen reads the answer at the next.
            rig->runUntil([&] { return rig->headCommandCount("$ZQ") > static_cast<std::size_t>(second); },
                          std::chrono::seconds(5));
        }
    }
    std::size_t sent(const std::string& command) { return rig->headCommandCount(command); }

    std::optional<ScreenRig> rig;
};

TEST_F(ZeroingScreenRig, TheTitleAndTheHintFollowTheHeadType) {
    const std::wstring protectAll =
        L"To zero properly, protect sensor from noise, laser light, and ambient light.\n" + takesHalfAMinute;
    const std::wstring protectSensor = L"To zero sensor properly, protect it from noise and laser light.";
    const struct {
        const char* name;
        HeadProfile head;
        const wchar_t* title;
        std::wstring hint;
    } cases[] = {
        {"an unknown head (type 0)", withTypeCode(HeadProfile::thermopile(), "ZZ"), L"Zeroing Instrument",
         takesHalfAMinute},
        {"no sensor (type 1)", HeadProfile::noSensor(), L"Zeroing Instrument", takesHalfAMinute},
        {"thermopile (type 2)", HeadProfile::thermopile(), L"Zeroing Instrument", takesHalfAMinute},
        {"photodiode (type 5)", HeadProfile::photodiode(), L"Zeroing Instrument", protectAll},
        {"pyroelectric energy (type 9)", HeadProfile::pyroelectricEnergy(), L"Zeroing Sensor", protectSensor},
        {"type 10", withTypeCode(HeadProfile::thermopile(), "NJ"), L"Zeroing Sensor", protectSensor},
        {"pyroelectric power (type 11)", HeadProfile::pyroelectricPower(), L"Zeroing Sensor", protectSensor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RigOptions options;
        options.head = c.head;
        open(options);
        EXPECT_EQ(rig->lastScreen().text(ScreenKey::ZeroingTitle), c.title);
        EXPECT_EQ(rig->lastScreen().text(ScreenKey::ZeroingState), pressStart + c.hint)
            << narrow(rig->lastScreen().text(ScreenKey::ZeroingState));
        EXPECT_EQ(startAbort(), L"Start");
        rig.reset();
    }
}

TEST_F(ZeroingScreenRig, TheSimulatedHeadsOutcomesShowAsThePollFindsThem) {
    const struct {
        const char* name;
        bool succeeds;
        const std::wstring& shown;
        bool offersSave;
    } cases[] = {
        {"completes", true, completed, true},
        {"fails", false, failed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        rig->head().setZeroingOutcome(c.succeeds);
        start();
        EXPECT_EQ(save(), -100);
        pollWhileInProgress();
        EXPECT_EQ(state(), c.shown);
        EXPECT_EQ(startAbort(), L"Start");
        EXPECT_EQ(save() >= 0, c.offersSave);
        // The poll has stopped with the outcome.
        const std::size_t polls = sent("$ZQ");
        EXPECT_GE(polls, 1u);
        rig->advance(3000);
        EXPECT_EQ(sent("$ZQ"), polls);
        EXPECT_EQ(sent("$ZA"), 0u);
        rig.reset();
    }
}

// The head lost the zeroing (it was restarted): its status reads "not started", which the screen
// takes as a failure of the zeroing it started.
TEST_F(ZeroingScreenRig, AHeadThatNoLongerRunsTheZeroingShowsItAsFailed) {
    open();
    start();
    rig->head().setProfile(rig->head().profile());
    pollWhileInProgress();
    EXPECT_EQ(state(), failed);
    EXPECT_EQ(startAbort(), L"Start");
    EXPECT_EQ(save(), -100);
    const std::size_t polls = sent("$ZQ");
    rig->advance(3000);
    EXPECT_EQ(sent("$ZQ"), polls) << "the poll went on after the failure";
}

TEST_F(ZeroingScreenRig, StartingAgainAfterACompletedZeroingWithdrawsSave) {
    open();
    start();
    pollWhileInProgress();
    ASSERT_EQ(state(), completed);
    ASSERT_GE(save(), 0);
    start();
    EXPECT_EQ(save(), -100) << "Save is offered while the head is zeroing";
    pollWhileInProgress();
    EXPECT_EQ(state(), completed);
    EXPECT_GE(save(), 0);
}

// A second zeroing whose start the head has not answered yet: the first poll must not show the
// first zeroing's result.
TEST_F(ZeroingScreenRig, ASlowStartDoesNotShowThePreviousOutcome) {
    open();
    start();
    pollWhileInProgress();
    ASSERT_EQ(state(), completed);
    clearHeadCalls();
    rig->head().holdTransactions();
    pressStartAbort();
    ASSERT_TRUE(rig->head().awaitCalls(1));
    rig->advance(1000);
    rig->advance(1000);
    EXPECT_EQ(state(), inProgress);
    EXPECT_EQ(save(), -100);
    rig->head().releaseTransactions();
    pollWhileInProgress();
    EXPECT_EQ(state(), completed);
}

TEST_F(ZeroingScreenRig, SaveKeepsTheResultOnTheHeadAndOffersStartAgain) {
    open();
    start();
    pollWhileInProgress();
    ASSERT_EQ(state(), completed);
    clearHeadCalls();
    rig->select(save());
    EXPECT_EQ(state(), saved);
    EXPECT_EQ(save(), -100);
    EXPECT_EQ(startAbort(), L"Start");
    EXPECT_TRUE(rig->awaitHeadCommand("$ZS"));

    // A new zeroing after a saved one runs again from the start.
    start();
    EXPECT_EQ(save(), -100);
}

TEST_F(ZeroingScreenRig, AbortStopsThePollAndAbortsOnTheHead) {
    open();
    start();
    rig->advance(1000);
    clearHeadCalls();
    pressStartAbort();
    EXPECT_EQ(state(), aborted);
    EXPECT_EQ(startAbort(), L"Start");
    EXPECT_TRUE(rig->awaitHeadCommand("$ZA"));
    rig->advance(3000);
    EXPECT_EQ(sent("$ZQ"), 0u) << "the screen polled after Abort";
    EXPECT_EQ(sent("$ZA"), 1u);
}

// The head can end a zeroing on another request (here the host's, passed through to it): the
// screen shows it as aborted and sends the abort once more.
TEST_F(ZeroingScreenRig, AZeroingTheHeadAbortedShowsAsAbortedAndIsAbortedAgain) {
    open();
    start();
    rig->brain().sendPcMessageToAnalogModule("$ZA", 0);
    ASSERT_TRUE(rig->awaitHeadCommand("$ZA"));
    pollWhileInProgress();
    EXPECT_EQ(state(), aborted);
    EXPECT_EQ(startAbort(), L"Start");
    EXPECT_TRUE(rig->runUntil([&] { return sent("$ZA") == 2; }, std::chrono::seconds(5)));
    const std::size_t polls = sent("$ZQ");
    rig->advance(3000);
    EXPECT_EQ(sent("$ZQ"), polls);
}

TEST_F(ZeroingScreenRig, LeavingAbortsOnlyAZeroingThatRuns) {
    const struct {
        const char* name;
        bool succeeds;
        bool waitForOutcome;
        bool abortFirst;
        std::size_t aborts;
    } cases[] = {
        {"while it runs", true, false, false, 1},
        {"after it completed", true, true, false, 0},
        {"after it failed", false, true, false, 0},
        {"after the user aborted it", true, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        rig->head().setZeroingOutcome(c.succeeds);
        start();
        if (c.waitForOutcome) pollWhileInProgress();
        if (c.abortFirst) {
            pressStartAbort();
            ASSERT_TRUE(rig->awaitHeadCommand("$ZA"));
        }
        clearHeadCalls();
        rig->clearSent();
        rig->requestScreen(Ui::mainMenuScreen);
        ASSERT_EQ(rig->shownScreen(), Ui::mainMenuScreen);
        rig->advance(2000);
        EXPECT_EQ(sent("$ZA"), c.aborts);
        EXPECT_EQ(sent("$ZQ"), 0u) << "a poll outlived the screen";
        EXPECT_EQ(sent("$ZS"), 0u) << "leaving saved the result";
        EXPECT_FALSE(rig->lastWith(ScreenKey::ZeroingState)) << "leaving sent a zeroing text";
        rig.reset();
    }
}

// The host may save a zeroing that was completed on the screen after the user has left it.
TEST_F(ZeroingScreenRig, AHostSaveAfterLeavingReachesTheHeadAndTheMeterGoesOn) {
    open();
    start();
    pollWhileInProgress();
    ASSERT_EQ(state(), completed);
    rig->requestScreen(Ui::mainMenuScreen);
    clearHeadCalls();
    rig->brain().saveZeroingFromHost();
    EXPECT_TRUE(rig->awaitHeadCommand("$ZS"));
    EXPECT_EQ(rig->shownScreen(), Ui::mainMenuScreen);
    rig->requestScreen(Ui::zeroingScreen);
    EXPECT_EQ(rig->shownScreen(), Ui::zeroingScreen);
}

}  // namespace
