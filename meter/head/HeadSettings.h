#pragma once
// The head's settings as the measurement manager last published them. A null slot is a setting
// the head does not offer (or did not report at the last reading of its settings). A pointer is
// valid until the next publication (AmManagerEventInterface::headSettingsChanged).

#include "meter/head/MeasuringModeSetting.h"
#include "meter/head/RangeSetting.h"
#include "meter/head/Setting.h"
#include "meter/head/WavelengthSetting.h"

struct HeadSettings {
    MeasuringModeSetting* mode = nullptr;
    RangeSetting* range = nullptr;
    Setting* threshold = nullptr;
    WavelengthSetting* wavelength = nullptr;
    Setting* filter = nullptr;
    Setting* pulseLength = nullptr;
    Setting* diffuser = nullptr;
    Setting* pyroThreshold = nullptr;
    Setting* lineFrequency = nullptr;
    Setting* average = nullptr;
    Setting* analogOutput = nullptr;
};
