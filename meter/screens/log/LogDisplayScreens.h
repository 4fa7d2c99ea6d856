#pragma once
// The log displays: one row per measurement screen that can log.

#include "meter/screens/log/UiManagerLogDisplayScreenState.h"
#include "meter/screens/measurement/UiManagerBargraphScreenState.h"
#include "meter/screens/measurement/UiManagerGraphScreenState.h"
#include "meter/screens/measurement/UiManagerNeedleScreenState.h"
#include "meter/screens/measurement/UiManagerNumericScreenState.h"
#include "meter/screens/measurement/UiManagerPassFailScreenState.h"
#include "meter/screens/measurement/UiManagerTrackScreenState.h"

using UiManagerLogBarChartDisplayScreenState =
    UiManagerLogDisplayScreenState<UiManagerBargraphScreenState, Ui::logBarChartScreen>;
using UiManagerLogNeedleDisplayScreenState =
    UiManagerLogDisplayScreenState<UiManagerNeedleScreenState, Ui::logNeedleScreen>;
using UiManagerLogLineGraphDisplayScreenState =
    UiManagerLogDisplayScreenState<UiManagerLineGraphScreenState, Ui::logLineGraphScreen>;
using UiManagerLogNumericDisplayScreenState =
    UiManagerLogDisplayScreenState<UiManagerNumericScreenState, Ui::logNumericScreen>;
using UiManagerLogPulseChartDisplayScreenState =
    UiManagerLogDisplayScreenState<UiManagerPulseChartScreenState, Ui::logPulseChartScreen>;
using UiManagerLogPositionDisplayScreenState =
    UiManagerLogDisplayScreenState<UiManagerPositionScreenState, Ui::logPositionScreen>;
using UiManagerLogStabilityDisplayScreenState =
    UiManagerLogDisplayScreenState<UiManagerStabilityScreenState, Ui::logStabilityScreen>;
using UiManagerLogPassFailDisplayScreenState =
    UiManagerLogDisplayScreenState<UiManagerPassFailScreenState, Ui::logPassFailScreen>;
