// The go-to operations of the measurement, zeroing and log screens. Until their states exist a
// request for one of them leaves the current screen as it is, and the main menu stands in for the
// measurement screen.

#include "meter/screens/UiManagerState.h"
#include "meter/screens/system/SystemScreens.h"
#include "platform/kernel/Debug.h"

namespace {

void notYetAvailable(const wchar_t* screen) {
    NKDbgPrintfW(L"The %s screen is not available\r\n", screen);
}

}  // namespace

void UiManager::goToMeasurementScreen() {
    CallScope scope(*this);
    if (m_out->headSettings().mode == nullptr) {
        goToInstrumentSettingsScreen();
        return;
    }
    changeState(std::make_unique<UiManagerMainMenuScreenState>(*this));
}

void UiManager::goToZeroScreen() { notYetAvailable(L"zeroing"); }

void UiManager::State::goToZeroScreen() { notYetAvailable(L"zeroing"); }
void UiManager::State::goToBargraphScreen() { notYetAvailable(L"bar graph"); }
void UiManager::State::goToNeedleScreen() { notYetAvailable(L"needle"); }
void UiManager::State::goToPositionScreen() { notYetAvailable(L"position"); }
void UiManager::State::goToLineGraphScreen() { notYetAvailable(L"line graph"); }
void UiManager::State::goToStabilityScreen() { notYetAvailable(L"stability"); }
void UiManager::State::goToExposureScreen() { notYetAvailable(L"exposure"); }
void UiManager::State::goToDosageScreen() { notYetAvailable(L"dosage"); }
void UiManager::State::goToNumericScreen() { notYetAvailable(L"numeric"); }
void UiManager::State::goToPassFailScreen() { notYetAvailable(L"pass/fail"); }
void UiManager::State::goToPulseChartScreen() { notYetAvailable(L"pulse chart"); }
void UiManager::State::goToLogSettingsScreen() { notYetAvailable(L"log settings"); }
void UiManager::State::goToLogFilesScreen() { notYetAvailable(L"log files"); }
