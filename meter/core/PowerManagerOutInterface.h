#pragma once

#include "meter/core/TimerInterface.h"

// What the battery manager asks of the rest of the instrument.
class PowerManagerOutInterface : public virtual TimerInterface {
protected:
    ~PowerManagerOutInterface() = default;
};
