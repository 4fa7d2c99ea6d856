/*
 * Turns the events of a zeroing into texts and commands on the screen. The Start command asks the
 * manager to begin; zeroingStarted then starts a timer whose poll() reads the head's status and
 * hands an outcome to the manager. The zeroing event methods only update the screen and the timer,
 * while the requests to the head go through the manager. The timer must run only while a zeroing
 * is being followed, so each way out of that phase has to stop it.
 */
#include "meter/screens/measurement/UiManagerZeroScreenState.h"

#include "meter/core/StringManager.h"
#include "meter/head/DeviceCommand.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/ui/ScreenNames.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT startText = 10098;
constexpr UINT abortText = 10000;
constexpr UINT saveText = 10084;
constexpr UINT sensorTitle = 10127;
constexpr UINT instrumentTitle = 10121;
constexpr UINT pressStartText = 10122;
constexpr UINT inProgressText = 10120;
constexpr UINT abortedText = 10117;
constexpr UINT completedText = 10118;
constexpr UINT failedText = 10119;
constexpr UINT savedText = 10126;

constexpr std::uint32_t pollIntervalMs = 1000;

// Decides both the title and the hint, so the two agree on what counts as a sensor.
bool isSensorHead(std::int32_t headType) {
    return headType >= 9 && headType <= 11;
}

// How long zeroing takes and how to prepare the head, by head type.
UINT hintText(std::int32_t headType) {
    // The ranges do not overlap: type 3 gives 10128, type 6 gives 10124 and type 10 gives 10125.
    // Anything else, such as 1 or 12, falls through to 10123.
    if (headType >= 2 && headType <= 4) {
        return 10128;
    }
    if (headType >= 5 && headType <= 8) {
        return 10124;
    }
    if (isSensorHead(headType)) {
        return 10125;
    }
    return 10123;
}

}  // namespace

// The base is constructed before the timer, so m_out can already be used here.
UiManagerZeroScreenState::UiManagerZeroScreenState(UiManager& manager)
    : UiManager::State(manager, UiManager::zeroing), m_pollTimer(*m_out) {}

// The timer's callback holds this, so it must not fire once the state is gone.
UiManagerZeroScreenState::~UiManagerZeroScreenState() {
    m_pollTimer.stop();
}

// The poll belongs to this screen, so a zeroing is not left running once the user goes elsewhere.
void UiManagerZeroScreenState::exit() {
    m_out->abortZeroingIfRunning();
}

void UiManagerZeroScreenState::show() {
    const std::int32_t headType = m_out->headType();
    sendScreen(Ui::zeroingScreen,
               {
                   ScreenParamValue::fromString(
                       ScreenKey::ZeroingTitle,
                       StringManager::loadString(isSensorHead(headType) ? sensorTitle : instrumentTitle)),
                   stateParam(StringManager::loadString(pressStartText) + L"\n" +
                              StringManager::loadString(hintText(headType))),
                   startCommand(),
               });
}

void UiManagerZeroScreenState::zeroingStarted() {
    m_pollTimer.start([this] { poll(); }, pollIntervalMs, true, false);
    // A zeroing in progress offers only Abort: a Save left from a completed run would send the
    // save to a head that is zeroing and report a save that did not happen.
    sendParams({stateParam(StringManager::loadString(inProgressText)), abortCommand(),
                ScreenParamValue::fromOptionalCommand(ScreenKey::SaveCommand, boost::none)});
}

// Stops the timer again although abort() has done so, which covers an abort that did not begin
// there.
void UiManagerZeroScreenState::abortStarted() {
    m_pollTimer.stop();
    sendParams({stateParam(StringManager::loadString(abortedText)), startCommand()});
}

// The timer is not stopped here: poll() does that before it reports completion. This is the one
// place that offers Save; Start comes back beside it, so the user can also zero again without
// saving.
void UiManagerZeroScreenState::zeroingCompleted() {
    sendParams({
        stateParam(StringManager::loadString(completedText)),
        ScreenParamValue::fromOptionalCommand(
            ScreenKey::SaveCommand,
            command(StringManager::loadString(saveText), [this] { m_out->saveZeroing(); })),
        startCommand(),
    });
}

void UiManagerZeroScreenState::zeroingFailed() {
    m_pollTimer.stop();
    sendParams({stateParam(StringManager::loadString(failedText)), startCommand()});
}

// Save is withdrawn so that the same result is not saved twice. Start stays as zeroingCompleted
// left it.
void UiManagerZeroScreenState::zeroingSaved() {
    sendParams({stateParam(StringManager::loadString(savedText)),
                ScreenParamValue::fromOptionalCommand(ScreenKey::SaveCommand, boost::none)});
}

Ui::ScreenParam UiManagerZeroScreenState::stateParam(std::wstring text) const {
    return ScreenParamValue::fromString(ScreenKey::ZeroingState, Ui::UiString(std::move(text)));
}

Ui::ScreenParam UiManagerZeroScreenState::startCommand() {
    return ScreenParamValue::fromCommand(
        ScreenKey::StartAbortCommand,
        command(StringManager::loadString(startText), [this] { m_out->startZeroing(); }));
}

// Uses the same key as startCommand(), so sending one replaces the other and the screen never
// offers both.
Ui::ScreenParam UiManagerZeroScreenState::abortCommand() {
    return ScreenParamValue::fromCommand(
        ScreenKey::StartAbortCommand,
        command(StringManager::loadString(abortText), [this] { abort(); }));
}

void UiManagerZeroScreenState::abort() {
    // The poll stops first, so no status read races the abort.
    m_pollTimer.stop();
    m_out->abortZeroing();
}

// Runs on each timer tick and acts only on a final status.
void UiManagerZeroScreenState::poll() {
    switch (m_out->queryZeroingStatus()) {
        case DeviceCommand::zeroCompleted:
            // Stopped before the report, so no further tick can report the same completion again.
            m_pollTimer.stop();
            m_out->zeroingCompleted();
            break;
        case DeviceCommand::zeroFailed:
        case DeviceCommand::zeroNotStarted:
            // The head says no zeroing runs: the one that was started did not take.
            m_out->zeroingFailed();
            break;
        case DeviceCommand::zeroAborted:
            // An abort reported by the head takes the same path as one the user asks for,
            // including the request to the manager.
            abort();
            break;
        // Any other status is no outcome yet: the timer keeps running and the next tick asks
        // again.
        default:
            break;
    }
}
