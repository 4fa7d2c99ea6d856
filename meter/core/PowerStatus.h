#pragma once
// The power source and battery state that the power manager keeps and the display shows. 0 is
// the state before anything is known (the default of a script property of this type).

#include <cstdint>

enum PowerStatus : std::int32_t {
    powerNoBattery = -1,  // no battery in the meter (also before the first evaluation)
    powerStatusUnknown = 0,
    batteryLevel1 = 1,  // running on the battery, empty
    batteryLevel2 = 2,
    batteryLevel3 = 3,
    batteryLevel4 = 4,
    batteryLevel5 = 5,  // running on the battery, full
    externalPower = 6,
    externalPowerCharging = 7,
};
