// The go-to operations that make the measurement, zeroing and log screens, and the choice of the
// measurement screen that fits the head's measuring mode.

#include <memory>

#include "meter/core/FatalCheck.h"
#include "meter/screens/UiManagerState.h"
#include "meter/screens/log/LogDisplayScreens.h"
#include "meter/screens/log/UiManagerLogFileViewerScreenState.h"
#include "meter/screens/log/UiManagerLogFilesScreenState.h"
#include "meter/screens/log/UiManagerLogSettingsScreenState.h"
#include "meter/screens/measurement/MeasurementScreenChoice.h"
#include "meter/screens/measurement/UiManagerBargraphScreenState.h"
#include "meter/screens/measurement/UiManagerExposureScreenState.h"
#include "meter/screens/measurement/UiManagerGraphScreenState.h"
#include "meter/screens/measurement/UiManagerNeedleScreenState.h"
#include "meter/screens/measurement/UiManagerNumericScreenState.h"
#include "meter/screens/measurement/UiManagerPassFailScreenState.h"
#include "meter/screens/measurement/UiManagerTrackScreenState.h"
#include "meter/screens/measurement/UiManagerZeroScreenState.h"

namespace {

using MeasurementScreenChoice::rememberedKind;

// The caller passes its own line because __LINE__ written here would be the same for both callers,
// and the trace could not tell which family's fallback was taken.
void reportInvalidScreen(int line) {
    traceMessage("Invalid measurement screen in config", "UiManager", line);
}

// The screen of `mode`: the exposure modes have their own; the track mode and the others come
// back to the kind shown last in their family, or to its first screen when the stored kind names
// none.
std::unique_ptr<UiManager::State> measurementState(UiManager& manager, std::int32_t mode) {
    switch (mode) {
        // Dosage and exposure return before the parameter store is read, since each has a single
        // screen and no remembered kind to look up.
        case MeasurementScreenChoice::dosageMode:
            return std::make_unique<UiManagerDosageScreenState>(manager);
        case MeasurementScreenChoice::exposureMode:
            return std::make_unique<UiManagerExposureScreenState>(manager);
        default:
            break;
    }
    // Empty when the stored number is no screen of this family. Both paths below then trace it and
    // still build a screen, so the caller gets a state for whatever mode it passes.
    const std::optional<std::int32_t> kind = rememberedKind(mode);
    if (mode == MeasurementScreenChoice::trackMode) {
        // Comparing an empty optional with a plain value gives false, so a missing kind needs no
        // test before this line and falls through to the position screen.
        if (kind == UiManager::stability) {
            return std::make_unique<UiManagerStabilityScreenState>(manager);
        }
        if (!kind) {
            reportInvalidScreen(__LINE__);
        }
        return std::make_unique<UiManagerPositionScreenState>(manager);
    }
    // rememberedKind returns only the kinds listed here or nothing, so default is the path of an
    // empty kind. A stored 99, naming no screen, arrives as nullopt, turns into -1, is traced and
    // ends at the bar graph.
    switch (kind.value_or(-1)) {
        case UiManager::needle:
            return std::make_unique<UiManagerNeedleScreenState>(manager);
        case UiManager::lineGraph:
            return std::make_unique<UiManagerLineGraphScreenState>(manager);
        case UiManager::numeric:
            return std::make_unique<UiManagerNumericScreenState>(manager);
        case UiManager::passFail:
            return std::make_unique<UiManagerPassFailScreenState>(manager);
        case UiManager::pulseChart:
            return std::make_unique<UiManagerPulseChartScreenState>(manager);
        // Leaves the switch for the return that the fallback also uses. Both build the bar graph
        // screen, but only the fallback leaves a trace. A new kind needs a case here as well as in
        // rememberedKind, or it is treated as invalid.
        case UiManager::barGraph:
            break;
        default:
            reportInvalidScreen(__LINE__);
            break;
    }
    return std::make_unique<UiManagerBargraphScreenState>(manager);
}

}  // namespace

// Asks the head for its measuring mode on each call and opens the screen that measurementState
// picks for it. Without a mode there is nothing to choose by, so the instrument settings screen
// opens instead.
void UiManager::goToMeasurementScreen() {
    // Lives until the function returns, so it spans the mode query and both ways out.
    CallScope scope(*this);
    const std::optional<std::int32_t> mode = UiManagerMeasurementScreenState::headMeasuringMode(*m_out);
    // Tests whether a mode is present, not its number: a mode of 0 would still go on to
    // measurementState and take the ordinary path.
    if (!mode) {
        goToInstrumentSettingsScreen();
        return;
    }
    // The new screen's constructor has finished before changeState is entered, and ownership of
    // the state passes along with the pointer.
    changeState(measurementState(*this, *mode));
}

void UiManager::goToZeroScreen() {
    changeState(std::make_unique<UiManagerZeroScreenState>(*this));
}

// These operations, called on a screen state, name their target as the template argument of
// changeTo. Unlike goToMeasurementScreen they look at neither the head's mode nor the remembered
// kind, so the caller has to pick a screen that suits the mode.
void UiManager::State::goToZeroScreen() { changeTo<UiManagerZeroScreenState>(); }
void UiManager::State::goToBargraphScreen() { changeTo<UiManagerBargraphScreenState>(); }
void UiManager::State::goToNeedleScreen() { changeTo<UiManagerNeedleScreenState>(); }
void UiManager::State::goToPositionScreen() { changeTo<UiManagerPositionScreenState>(); }
void UiManager::State::goToLineGraphScreen() { changeTo<UiManagerLineGraphScreenState>(); }
void UiManager::State::goToStabilityScreen() { changeTo<UiManagerStabilityScreenState>(); }
void UiManager::State::goToExposureScreen() { changeTo<UiManagerExposureScreenState>(); }
void UiManager::State::goToDosageScreen() { changeTo<UiManagerDosageScreenState>(); }
void UiManager::State::goToNumericScreen() { changeTo<UiManagerNumericScreenState>(); }
void UiManager::State::goToPassFailScreen() { changeTo<UiManagerPassFailScreenState>(); }
void UiManager::State::goToPulseChartScreen() { changeTo<UiManagerPulseChartScreenState>(); }
void UiManager::State::goToLogSettingsScreen() { changeTo<UiManagerLogSettingsScreenState>(); }
void UiManager::State::goToLogFilesScreen() { changeTo<UiManagerLogFilesScreenState>(); }
void UiManager::State::goToLogFileViewerScreen(const std::wstring& path) {
    changeTo<UiManagerLogFileViewerScreenState>(path);
}
// The log displays have state classes of their own, apart from the live screens. Exposure and
// dosage have no counterpart among them here.
void UiManager::State::goToLogBarChartDisplayScreen() {
    changeTo<UiManagerLogBarChartDisplayScreenState>();
}
void UiManager::State::goToLogNeedleDisplayScreen() {
    changeTo<UiManagerLogNeedleDisplayScreenState>();
}
void UiManager::State::goToLogLineGraphDisplayScreen() {
    changeTo<UiManagerLogLineGraphDisplayScreenState>();
}
void UiManager::State::goToLogNumericDisplayScreen() {
    changeTo<UiManagerLogNumericDisplayScreenState>();
}
void UiManager::State::goToLogPassFailDisplayScreen() {
    changeTo<UiManagerLogPassFailDisplayScreenState>();
}
void UiManager::State::goToLogPulseChartDisplayScreen() {
    changeTo<UiManagerLogPulseChartDisplayScreenState>();
}
void UiManager::State::goToLogPositionDisplayScreen() {
    changeTo<UiManagerLogPositionDisplayScreenState>();
}
void UiManager::State::goToLogStabilityDisplayScreen() {
    changeTo<UiManagerLogStabilityDisplayScreenState>();
}
