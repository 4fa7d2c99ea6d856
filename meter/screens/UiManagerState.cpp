/*
 * Turns what the display answers into actions of the current screen state, and sends screens and
 * updates back through the manager. A command index picks a stored callback, an edit is written
 * into its bound variable, and a screen number picks a go-to operation. Most of these operations
 * build the next state and hand it to the manager, which replaces this one. The link between the
 * two directions is the command list: a parameter carries an index out, and the same index comes
 * back when the user chooses it.
 */
#include "meter/screens/UiManagerState.h"

#include <array>
#include <utility>

#include "meter/core/FatalCheck.h"
#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/system/SystemScreens.h"
#include "meter/screens/calibration/CalibrationScreens.h"
#include "meter/screens/settings/SettingsScreens.h"
#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Debug.h"

namespace {

// Ties a mode number to the string id of its name. The one id serves both languages: loadString
// gives the name to show, loadEnglishString the name to compare with.
struct ModeName {
    std::int32_t mode;
    UINT stringId;
};

// Searched in this order.
constexpr std::array<ModeName, 13> measuringModeNames{{
    {2, 10075},
    {3, 10032},
    {5, 10104},
    {4, 10179},
    {7, 10185},
    {8, 10186},
    {9, 10187},
    {10, 10178},
    {11, 10159},
    {12, 10160},
    {13, 10355},
    {14, 10362},
    {16, 10365},
}};

}  // namespace

// changeTo constructs the new state before it calls changeState, so the screen group is already
// set when the manager starts the change.
UiManager::State::State(UiManager& manager, UiManager::ScreenGroup group)
    : m_out(manager.out()), m_manager(manager) {
    m_manager.setScreenGroup(group);
}

UiManager::State::~State() = default;

void UiManager::State::handlePowerKeyHold(const FromUiModule::PowerKeyHold&) {
    NKDbgPrintfW(L"Pressed Power\r\n");
}

void UiManager::State::screenParamChanged(const FromUiModule::ScreenParamChanged& message) {
    // The write comes first because the three flags below are computed from the edited values. Its
    // result is not used: the flags go out after a refused edit too, and then describe the
    // unchanged values.
    writeEdited(message);
    sendParams({
        Ui::ScreenParamValue::fromBool(ScreenKey::ModifyWavelengthIsValid, isModifyWavelengthValid()),
        Ui::ScreenParamValue::fromBool(ScreenKey::PfpPulseLengthIsValid, isPfpPulseLengthValid()),
        Ui::ScreenParamValue::fromBool(ScreenKey::PowerSyncFreqIsValid, isPowerSyncFreqValid()),
    });
}

void UiManager::State::commandSelected(const FromUiModule::CommandSelected& message) {
    const int index = message.commandIndex;
    // The negative test stands before the cast, so only values that std::size_t can hold are
    // converted. With three commands in the list, 0 to 2 pass, while -1 and 3 return.
    if (index < 0 || static_cast<std::size_t>(index) >= m_commands.size()) {
        // -1 runs nothing; an index the list never held comes from no screen of this state.
        return;
    }
    // A copy: the callback may replace this state, and the list goes with it once the outermost
    // call returns.
    const std::function<void()> callback = m_commands[static_cast<std::size_t>(index)];
    // The callback may also build the screen again and so append commands. That can reallocate the
    // list, but the copy being run is not part of it. No member is used after this call.
    callback();
}

void UiManager::State::setScreenRequest(const FromUiModule::SetScreenRequest& message) {
    // The calibration factor screen has no case here: its go-to operation needs a calibration
    // kind, which a screen number alone does not give.
    switch (message.screenNumber) {
        case Ui::defaultScreen: goToMeasurementScreen(); break;
        case Ui::initializingScreen: goToInitializationScreen(); break;
        case Ui::calibrationDueScreen: goToCalibrationDueScreen(); break;
        case Ui::zeroingScreen: goToZeroScreen(); break;
        case Ui::batteryScreen: goToBatteryScreen(); break;
        case Ui::barChartScreen: goToBargraphScreen(); break;
        case Ui::needleScreen: goToNeedleScreen(); break;
        case Ui::positionScreen: goToPositionScreen(); break;
        case Ui::lineGraphScreen: goToLineGraphScreen(); break;
        case Ui::stabilityScreen: goToStabilityScreen(); break;
        case Ui::exposureScreen: goToExposureScreen(); break;
        case Ui::dosageScreen: goToDosageScreen(); break;
        case Ui::diagnosticScreen: goToDiagnosticScreen(); break;
        case Ui::lcdScreen: goToLcdScreen(); break;
        case Ui::internalScreen: goToInternalScreen(); break;
        case Ui::instrumentSettingsScreen: goToInstrumentSettingsScreen(); break;
        case Ui::displaySettingsScreen: goToDisplaySettingsScreen(); break;
        case Ui::sensorSettingsScreen: goToSensorSettingsScreen(); break;
        case Ui::functionSettingsScreen: goToFunctionSettingsScreen(); break;
        case Ui::calibrationOptionsScreen: goToCalibrationOptionsScreen(); break;
        // This is the first of the response calibration's step screens. Asking for it starts the
        // whole procedure at step 1; the later steps are reached from inside that state.
        case Ui::responseGetReadingScreen: goToCalibrateResponseScreen(); break;
        case Ui::pcControlScreen: goToPcControlScreen(); break;
        case Ui::logSettingsScreen: goToLogSettingsScreen(); break;
        case Ui::logFilesScreen: goToLogFilesScreen(); break;
        case Ui::numericScreen: goToNumericScreen(); break;
        case Ui::passFailScreen: goToPassFailScreen(); break;
        case Ui::mainMenuScreen: goToMainMenuScreen(); break;
        case Ui::pulseChartScreen: goToPulseChartScreen(); break;
        default: break;  // reached only from the states themselves, or no screen at all
    }
}

// An override that prepares values for the screen calls its base last, as the response calibration
// does, because show() reads those values.
void UiManager::State::enter() { show(); }

void UiManager::State::exit() {}

void UiManager::State::logStatusChanged(LogStatus, std::int32_t) {}

void UiManager::State::powerStatusChanged() { sendParams({powerStatusParam()}); }

// The line number is a parameter so that the trace names the handler that was called; __LINE__
// used in here would be the same for all of them.
void UiManager::State::zeroingEventNotHandled(const char* text, int line) {
    traceMessage(text, "UiManagerState", line);
}

void UiManager::State::zeroingStarted() {
    zeroingEventNotHandled("UiManager::State::zeroingStarted not handled", __LINE__);
}

void UiManager::State::abortStarted() {
    zeroingEventNotHandled("UiManager::State::abortStarted not handled", __LINE__);
}

void UiManager::State::zeroingCompleted() {
    zeroingEventNotHandled("UiManager::State::zeroingCompleted not handled", __LINE__);
}

void UiManager::State::zeroingFailed() {
    zeroingEventNotHandled("UiManager::State::zeroingFailed not handled", __LINE__);
}

void UiManager::State::zeroingSaved() {
    zeroingEventNotHandled("UiManager::State::zeroingSaved not handled", __LINE__);
}

void UiManager::State::initializationMessage(const std::wstring&) {}

// The index is the position just filled: the first callback gets 0, the second 1. Nothing here
// removes an entry, so an index already sent to the display keeps its meaning.
int UiManager::State::addCommand(std::function<void()> callback) {
    m_commands.push_back(std::move(callback));
    return static_cast<int>(m_commands.size()) - 1;
}

Ui::Command UiManager::State::command(const std::wstring& caption, std::function<void()> callback,
                                      bool flag) {
    // The callback stays in this state's list and the command takes only its index, so the
    // display's answer has to come back through commandSelected to run it.
    return Ui::Command(caption, flag, addCommand(std::move(callback)));
}

void UiManager::State::sendNewScreen(std::unique_ptr<ToUiModule::Message> message) {
    m_manager.sendNewScreen(std::move(message));
}

void UiManager::State::send(std::unique_ptr<ToUiModule::Message> message) {
    m_manager.send(std::move(message));
}

// The list is taken by value, so putting the power status in front changes only this call's copy,
// which is then moved into the message.
void UiManager::State::sendScreen(int screen, Params params) {
    // A new screen starts from the script's defaults and the power manager reports only changes:
    // every screen takes the power status with it, so its battery symbol shows at once.
    params.insert(params.begin(), powerStatusParam());
    sendNewScreen(std::make_unique<ToUiModule::SetScreen>(screen, std::move(params)));
}

void UiManager::State::sendParams(Params params, bool relayout) {
    send(std::make_unique<ToUiModule::SetScreenParams>(std::move(params), relayout));
}

// writeEdited stores through this binding when an edit arrives later, so the variable must live as
// long as the state. A local of show() would be gone by then.
Ui::ScreenParam UiManager::State::bindEditable(const std::wstring& key, double& variable) {
    return m_editable.bind(key, variable);
}

PowerStatus UiManager::State::powerStatus() const {
    const std::int32_t level = m_out->batteryLevelIndex();
    // The range is checked before the cast, with both ends included, so a level outside it becomes
    // powerStatusUnknown. This relies on the enumerators in use lying between batteryLevel1 and
    // externalPowerCharging.
    return level >= batteryLevel1 && level <= externalPowerCharging ? static_cast<PowerStatus>(level)
                                                                    : powerStatusUnknown;
}

Ui::ScreenParam UiManager::State::powerStatusParam() const {
    return Ui::ScreenParamValue::fromPowerStatus(ScreenKey::PowerStatus, powerStatus());
}

// Mode 4 matches the fourth entry and loads string 10179. Modes 6 and 15 have no entry, so they
// run through the table and give an empty name.
std::wstring UiManager::State::measureModeName(std::int32_t mode) {
    for (const ModeName& entry : measuringModeNames) {
        if (entry.mode == mode) {
            return StringManager::loadString(entry.stringId);
        }
    }
    return std::wstring();
}

std::wstring UiManager::State::measureModeNameOf(const std::wstring& englishName) {
    for (const ModeName& entry : measuringModeNames) {
        // The comparison is exact, including case and spaces. If two entries had the same English
        // text, the earlier one in the table would win.
        if (StringManager::loadEnglishString(entry.stringId) == englishName) {
            return StringManager::loadString(entry.stringId);
        }
    }
    return englishName;
}

// The go-to operations of this family's screens; the measurement, zeroing and log screens' are
// with their states.

void UiManager::State::goToInitializationScreen() { changeTo<UiManagerInitializationState>(); }
// changeTo constructs the state it names, so that class must be complete here; this is why the
// headers of the screen families are included above.
void UiManager::State::goToCalibrationDueScreen() { changeTo<UiManagerCalibrationDueScreenState>(); }
void UiManager::State::goToInstrumentSettingsScreen() {
    changeTo<UiManagerInstrumentSettingsScreenState>();
}
void UiManager::State::goToDisplaySettingsScreen() { changeTo<UiManagerDisplaySettingsScreenState>(); }
void UiManager::State::goToSensorSettingsScreen() { changeTo<UiManagerSensorSettingsScreenState>(); }
void UiManager::State::goToBatteryScreen() { changeTo<UiManagerBatteryScreenState>(); }
void UiManager::State::goToInternalScreen() { changeTo<UiManagerInternalScreenState>(); }
void UiManager::State::goToLcdScreen() { changeTo<UiManagerLcdScreenState>(); }
void UiManager::State::goToDiagnosticScreen() { changeTo<UiManagerDiagnosticScreenState>(); }
void UiManager::State::goToCalibrationOptionsScreen() { changeTo<UiManagerCalibrationOptionsScreenState>(); }
void UiManager::State::goToPcControlScreen() { changeTo<UiManagerPcControlState>(); }
void UiManager::State::goToMainMenuScreen() { changeTo<UiManagerMainMenuScreenState>(); }
// The manager is asked instead of a state being named here, so the choice of the measurement
// screen is left to it.
void UiManager::State::goToMeasurementScreen() { m_manager.goToMeasurementScreen(); }
