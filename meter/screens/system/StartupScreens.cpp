// The start-up, wrong-hardware, remote-control, calibration-due and main menu screens.

#include <algorithm>
#include <cmath>
#include <limits>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/ScreenTexts.h"
#include "meter/screens/system/SystemScreens.h"
#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Format.h"

namespace {

constexpr UINT continueText = 10019;
constexpr UINT instrumentDueText = 10041;
constexpr UINT sensorDueText = 10086;

}  // namespace

void UiManagerInitializationState::show() { sendScreen(Ui::initializingScreen, {}); }

// Leaves the start-up screen once the head is reported. An overdue calibration brings up its
// notice first, whose continue command leads on to the same measurement screen.
void UiManagerInitializationState::sensorChanged() {
    if (CalibrationDue::check(*m_out, Date::today()).any()) {
        goToCalibrationDueScreen();
    } else {
        goToMeasurementScreen();
    }
}

void UiManagerInitializationState::initializationMessage(const std::wstring& text) {
    sendParams({Ui::ScreenParamValue::fromString(ScreenKey::InitializationMsg, text)});
}

void UiManagerWrongHWState::show() { sendScreen(Ui::wrongHwScreen, {}); }

void UiManagerPcControlState::show() {
    // Literal English texts: the remote-control screen does not follow the language.
    const std::wstring name = ParameterStore::getString(ParameterId::instrumentName, L"");
    sendScreen(Ui::pcControlScreen,
               {
                   Ui::ScreenParamValue::fromString(ScreenKey::Title, L"Remote Control Mode"),
                   Ui::ScreenParamValue::fromString(
                       ScreenKey::Message,
                       platform::kernel::formatW(L"The %s meter is presently under remote control.",
                                                 name.c_str())),
                   Ui::ScreenParamValue::fromString(
                       ScreenKey::ExtraMessage,
                       L"\nThe Screen will not be updated and there will be no response to the "
                       L"Keypad for the duration of the remote control session."),
               });
}

// Reports only dates already passed: the comparison is strict, so a calibration due today is not
// yet overdue. A missing date leaves its field empty.
CalibrationDue CalibrationDue::check(UiManagerOutInterface& out, const Date& today) {
    CalibrationDue due;
    if (const auto date = out.instrumentCalibrationDueDate(); date && *date < today) {
        due.instrument = date;
    }
    // The sensor's date counts only for a power head; with another head the field stays empty even
    // if the date has passed.
    if (const auto date = out.sensorCalibrationDueDate(); date && out.isPowerHead() && *date < today) {
        due.sensor = date;
    }
    return due;
}

void UiManagerCalibrationDueScreenState::show() {
    Params params{
        Ui::ScreenParamValue::fromCommand(
            ScreenKey::ContinueCommand,
            command(StringManager::loadString(continueText), [this] { goToMeasurementScreen(); })),
    };
    // The dates are checked afresh, so the text fits the head connected as the screen opens; with
    // nothing overdue the message is empty.
    const CalibrationDue due = CalibrationDue::check(*m_out, Date::today());
    std::wstring message;
    // The line break belongs to the instrument's text, so that the sensor's text starts on its own
    // line when both are overdue.
    if (due.instrument) {
        message += ScreenTexts::format(instrumentDueText, due.instrument->toString()) + L"\n";
    }
    if (due.sensor) {
        message += ScreenTexts::format(sensorDueText, due.sensor->toString());
    }
    params.push_back(Ui::ScreenParamValue::fromString(ScreenKey::CalibrationDueMsg, message));
    sendScreen(Ui::calibrationDueScreen, std::move(params));
}

UiManagerMainMenuScreenState::UiManagerMainMenuScreenState(UiManager& manager)
    : State(manager, UiManager::startup),
      // From the start, so that leaving before the screen was shown stores what was there.
      m_selectedIndex(ParameterStore::getInt(ParameterId::mainMenuSelection, 0)) {}

void UiManagerMainMenuScreenState::show() {
    // The return in this branch keeps the menu from being sent after the change of screen.
    if (m_out->headSettings().mode == nullptr) {
        // Nothing to measure: the instrument settings instead.
        goToMeasurementScreen();
        return;
    }
    // Takes the stored choice each time the menu is shown, replacing what the constructor loaded.
    m_selectedIndex = ParameterStore::getInt(ParameterId::mainMenuSelection, 0);
    // The display writes the user's choice into m_selectedIndex through this binding, and exit()
    // stores it.
    sendScreen(Ui::mainMenuScreen, {bindEditable(ScreenKey::SelectedIndex, m_selectedIndex)});
}

void UiManagerMainMenuScreenState::exit() {
    // Memory only: the parameter has no EEPROM cell.
    const double index = std::isfinite(m_selectedIndex) ? std::trunc(m_selectedIndex) : 0.0;
    // The limits are applied as doubles before the cast, because converting a double outside the
    // range of int is undefined behaviour. The clamp would let NaN through, so the line above has
    // already turned it into 0, as it does infinities. A value of 2.9 is stored as 2.
    const double stored = std::clamp(index, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max()));
    ParameterStore::setInt(ParameterId::mainMenuSelection, static_cast<int>(stored), true);
}
