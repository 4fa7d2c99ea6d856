// The screen-state machine end to end: the first screen by hardware type, sequence numbers, the
// drop rule for answers of replaced screens, the screen groups and screen requests, commands,
// edits, and state changes made from inside the states (run under the sanitizers).

#include <gtest/gtest.h>

#include <map>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/system/SystemScreens.h"
#include "meter/screens/tests/ScreenRig.h"

namespace {

using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::Sent;

// A state of the test's own: records what the machine does with it.
struct Journal {
    // Entries are kept in the order they happen, so a test can compare the whole course of a state
    // change and not merely what took part in it.
    std::vector<std::string> events;
    int runs = 0;
};

// The probe joins the internal group and sends the service screen's number, so the machine treats
// it like a state of its own. It writes to the journal even from its destructor, so the journal
// must outlive the machine that owns the probe.
class ProbeState : public UiManager::State {
public:
    ProbeState(UiManager& manager, Journal& journal, std::string name,
               std::function<void(ProbeState&)> onEnter = {})
        : State(manager, UiManager::internal), m_journal(journal), m_name(std::move(name)),
          m_onEnter(std::move(onEnter)) {}
    ~ProbeState() override { m_journal.events.push_back("delete " + m_name); }

    void enter() override {
        m_journal.events.push_back("enter " + m_name);
        State::enter();
        // The callback comes last because it may replace this very state; nothing in this method
        // touches the object afterwards.
        if (m_onEnter) m_onEnter(*this);
    }
    void exit() override { m_journal.events.push_back("exit " + m_name); }
    void show() override {
        // The same command built twice: both indexes run it.
        firstIndex = addCommand([this] { ++m_journal.runs; });
        secondIndex = addCommand([this] { ++m_journal.runs; });
        // Binds `value` to the selected index, so an edit sent back with that parameter's identity
        // is written straight into this member.
        sendScreen(Ui::internalScreen, {bindEditable(ScreenKey::SelectedIndex, value)});
    }
    void goToMainMenu() { goToMainMenuScreen(); }
    void goToCalibrationDue() { goToCalibrationDueScreen(); }
    // The command reads `m_name` after it has replaced its own state. That works only while the
    // machine puts off freeing the state; if it were freed at once, this would read a destroyed
    // string.
    int addSelfReplacingCommand(Journal& journal) {
        return addCommand([this, &journal] {
            goToCalibrationDueScreen();
            // The replaced state is still alive until the outermost call returns.
            journal.events.push_back("after change " + m_name);
        });
    }

    // Both stay at -1, an index no command has, until `show` has registered the commands.
    int firstIndex = -1;
    int secondIndex = -1;
    double value = 0;

private:
    Journal& m_journal;
    std::string m_name;
    std::function<void(ProbeState&)> m_onEnter;
};

// Types 2 and 3 start normally, and the values on either side of them end at the wrong-hardware
// screen. The first message must be a full screen that already carries the power status.
TEST(UiManagerStart, HardwareTypeChoosesTheFirstScreenWithSequenceOne) {
    const struct {
        int hardwareType;
        int screen;
    } cases[] = {{0, Ui::wrongHwScreen}, {1, Ui::wrongHwScreen}, {2, Ui::initializingScreen},
                 {3, Ui::initializingScreen}, {4, Ui::wrongHwScreen}};
    for (const auto& c : cases) {
        RigOptions options = screentest::startOnly();
        options.hardwareType = c.hardwareType;
        ScreenRig rig(options);
        const auto sent = rig.sent();
        ASSERT_FALSE(sent.empty()) << c.hardwareType;
        EXPECT_EQ(sent.front().kind, Sent::screen);
        EXPECT_EQ(sent.front().screenNumber, c.screen) << "hardware type " << c.hardwareType;
        EXPECT_EQ(sent.front().sequence, 1u);
        EXPECT_TRUE(sent.front().has(ScreenKey::PowerStatus));
        EXPECT_EQ(rig.ui().currentScreenGroup(), UiManager::startup);
    }
}

TEST(UiManagerStart, WrongHardwareNeverLeavesWhateverTheHeadDoes) {
    RigOptions options;
    options.hardwareType = 1;
    // The rig is told not to wait for start-up to finish, because on this hardware the first
    // screen is also the last.
    options.awaitStart = false;
    ScreenRig rig(options);
    // Waits until the head's mode is known, so that the events below come when a normal instrument
    // would have what it needs to move on. A sequence number still at 1 then proves that no second
    // screen was sent, not even the same one again.
    rig.runUntil([&] { return rig.brain().headSettings().mode != nullptr; });
    rig.advance(3000);
    rig.ui().sensorChanged();
    EXPECT_EQ(rig.shownScreen(), Ui::wrongHwScreen);
    EXPECT_EQ(rig.ui().sequence(), 1u);
}

class UiManagerMachine : public testing::Test {
protected:
    // With the head's answers held, start-up cannot change the screen by itself, and the sequence
    // numbers and journal show only what the test does.
    UiManagerMachine() : rig(screentest::startOnly()) {}
    ProbeState& enterProbe(const std::string& name, std::function<void(ProbeState&)> onEnter = {}) {
        auto state = std::make_unique<ProbeState>(rig.ui(), journal, name, std::move(onEnter));
        // The reference is taken before ownership passes to the machine. It is valid only while
        // the machine keeps the state, so it must not be used once another state has replaced the
        // probe.
        ProbeState& probe = *state;
        rig.ui().changeState(std::move(state));
        rig.settle();
        return probe;
    }

    // The states the test made write into the journal until the machine has gone.
    Journal journal;
    ScreenRig rig;
};

TEST_F(UiManagerMachine, OnlyNewScreensRaiseTheSequence) {
    const std::uint32_t first = rig.ui().sequence();
    rig.ui().initializationMessage(L"Upgrading device firmware.");
    rig.ui().powerStatusChanged();
    rig.ui().freezeKeypad(true);
    rig.settle();
    EXPECT_EQ(rig.ui().sequence(), first);
    const auto sent = rig.sent();
    // At least four messages: the first screen and one for each of the three calls above. The last
    // three are looked at, and the start-up text must be the first of them, which fixes their
    // order too.
    ASSERT_GE(sent.size(), 4u);
    for (std::size_t i = sent.size() - 3; i < sent.size(); ++i) {
        EXPECT_NE(sent[i].kind, Sent::screen);
        EXPECT_EQ(sent[i].sequence, first);
    }
    EXPECT_EQ(sent[sent.size() - 3].text(ScreenKey::InitializationMsg), L"Upgrading device firmware.");
    enterProbe("a");
    EXPECT_EQ(rig.ui().sequence(), first + 1);
    EXPECT_EQ(rig.lastScreen().sequence, first + 1);
}

TEST_F(UiManagerMachine, AnswersOfAReplacedScreenAreDropped) {
    ProbeState& probe = enterProbe("a");
    const std::uint32_t current = rig.ui().sequence();
    // The index is valid and the command exists; it is the older sequence number alone that must
    // keep it from running. The same message with the current number does run below.
    rig.inject(std::make_unique<FromUiModule::CommandSelected>(probe.firstIndex), current - 1);
    EXPECT_EQ(journal.runs, 0);
    // After an update of the shown screen, answers about it still count.
    rig.ui().powerStatusChanged();
    rig.inject(std::make_unique<FromUiModule::CommandSelected>(probe.firstIndex), current);
    EXPECT_EQ(journal.runs, 1);
    // A screen request of the old screen does not move on either.
    rig.inject(std::make_unique<FromUiModule::SetScreenRequest>(Ui::calibrationDueScreen), current - 1);
    // The address of the current state is compared, so even a change to another state with the
    // same screen would be noticed.
    EXPECT_EQ(rig.ui().currentState(), &probe);
}

TEST_F(UiManagerMachine, CommandsByIndexAndEditsOnlyIntoBoundVariables) {
    ProbeState& probe = enterProbe("a");
    rig.select(-1);
    rig.select(probe.secondIndex + 100);  // never held: ignored
    EXPECT_EQ(journal.runs, 0);
    rig.select(probe.firstIndex);
    rig.select(probe.secondIndex);
    // One run for each index. Registering an equal command again does not take the first index out
    // of use.
    EXPECT_EQ(journal.runs, 2);

    const Sent screen = rig.lastScreen();
    const Ui::ScreenParam* bound = screen.find(ScreenKey::SelectedIndex);
    ASSERT_NE(bound, nullptr);
    // Cleared so that the single message expected below is the one the edit caused.
    rig.clearSent();
    rig.edit(*bound, 4.5);
    EXPECT_EQ(probe.value, 4.5);
    // The settings menu's validity flags follow every edit.
    const auto sent = rig.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flag(ScreenKey::ModifyWavelengthIsValid), false);
    EXPECT_EQ(sent[0].flag(ScreenKey::PfpPulseLengthIsValid), false);
    EXPECT_EQ(sent[0].flag(ScreenKey::PowerSyncFreqIsValid), false);
    // A text over a bound number, or an identity nothing is bound to, writes nothing.
    rig.inject(std::make_unique<FromUiModule::ScreenParamChanged>(Ui::ScreenParamValue(Ui::UiString(L"x")),
                                                                  bound->identity));
    // A real variable whose address the screen never bound. Its value is checked afterwards, since
    // writing through an unknown identity would change it.
    double elsewhere = 1.0;
    rig.inject(std::make_unique<FromUiModule::ScreenParamChanged>(Ui::ScreenParamValue(9.0), &elsewhere));
    EXPECT_EQ(probe.value, 4.5);
    EXPECT_EQ(elsewhere, 1.0);
}

TEST_F(UiManagerMachine, ReenteringTheShownScreenRunsExitAndEnter) {
    enterProbe("a");
    // The second probe shows the same screen number as the first. The machine must not take that
    // for no change at all.
    rig.ui().changeState(std::make_unique<ProbeState>(rig.ui(), journal, "b"));
    rig.settle();
    // a is freed when the outermost call into the machine returns, after b has been entered.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"enter a", "exit a", "enter b", "delete a"}));
}

TEST_F(UiManagerMachine, StatesChangedFromInsideEnterAndCallbacksAreFreedAfterTheOutermostCall) {
    // a's enter moves on at once; a is freed only when the outermost call has returned.
    enterProbe("a", [](ProbeState& a) { a.goToCalibrationDue(); });
    // "exit a" is written while a's own enter is still running, and "delete a" comes last. The
    // state that takes over is not a probe, so it leaves no entry here.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"enter a", "exit a", "delete a"}));
    EXPECT_EQ(rig.ui().currentScreenGroup(), UiManager::calibrationDue);
    journal.events.clear();

    ProbeState& c = enterProbe("c");
    const int index = c.addSelfReplacingCommand(journal);
    rig.select(index);
    EXPECT_EQ(rig.ui().currentScreenGroup(), UiManager::calibrationDue);
    EXPECT_EQ(rig.shownScreen(), Ui::calibrationDueScreen);
    const auto after = std::find(journal.events.begin(), journal.events.end(), "after change c");
    const auto deleted = std::find(journal.events.begin(), journal.events.end(), "delete c");
    // Both entries must exist before their places are compared; a missing one would give the end
    // of the vector, and the order would mean nothing.
    ASSERT_NE(after, journal.events.end());
    ASSERT_NE(deleted, journal.events.end());
    EXPECT_LT(after, deleted);
}

TEST_F(UiManagerMachine, PowerHeldIsOnlyWritten) {
    enterProbe("a");
    const std::uint32_t sequence = rig.ui().sequence();
    rig.inject(std::make_unique<FromUiModule::PowerKeyHold>());
    EXPECT_TRUE(rig.debug().contains(L"Pressed Power"));
    EXPECT_EQ(rig.ui().sequence(), sequence);
    // No exit follows the entry, so the probe is still the current state.
    EXPECT_EQ(journal.events.back(), "enter a");
}

TEST_F(UiManagerMachine, ZeroingEventsOutsideTheZeroingScreenAreOnlyWritten) {
    enterProbe("a");
    // The probe does not override these five handlers, so the calls fall through to the base
    // state, which writes one debug line for each and leaves the screen alone.
    rig.ui().zeroingStarted();
    rig.ui().abortStarted();
    rig.ui().zeroingCompleted();
    rig.ui().zeroingFailed();
    rig.ui().zeroingSaved();
    for (const wchar_t* name : {L"zeroingStarted", L"abortStarted", L"zeroingCompleted", L"zeroingFailed",
                                L"zeroingSaved"}) {
        EXPECT_TRUE(rig.debug().contains(std::wstring(L"MESSAGE: UiManager::State::") + name +
                                         L" not handled in 'UiManagerState' at line"))
            << std::wstring(name).size();
    }
    EXPECT_EQ(journal.events.back(), "enter a");
}

// 0 dBm is one milliwatt, and 30 dBm is a thousand times that, 10^(30/10) mW, which makes one
// watt.
TEST(UiManagerDbm, LevelsInWatts) {
    EXPECT_DOUBLE_EQ(UiManager::dbmToWatts(0), 0.001);
    EXPECT_DOUBLE_EQ(UiManager::dbmToWatts(30), 1.0);
}

// A mode number without a name gives an empty text and no substitute, as 6 does here.
TEST(UiManagerModeNames, TableAndUnknownModes) {
    ScreenRig rig(screentest::startOnly());
    EXPECT_EQ(UiManager::State::measureModeName(2), L"Power");
    EXPECT_EQ(UiManager::State::measureModeName(16), L"LowFrqPwr");
    EXPECT_EQ(UiManager::State::measureModeName(6), L"");
}

}  // namespace
