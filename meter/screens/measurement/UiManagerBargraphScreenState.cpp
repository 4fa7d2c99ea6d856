/*
 * Refreshes the range exponents before filling the parameters, whose figures are formatted with
 * them, then sends the screen and stores its kind.
 */
#include "meter/screens/measurement/UiManagerBargraphScreenState.h"

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/ui/ScreenNames.h"

void UiManagerBargraphScreenState::show() {
    refreshRangeExponents();
    Params params;
    fillScreenParams(params);
    sendScreen(Ui::barChartScreen, std::move(params));
    ParameterStore::setInt(ParameterId::measurementScreen, UiManager::barGraph, true);
}
