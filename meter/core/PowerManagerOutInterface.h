#pragma once

#include "meter/core/TimerInterface.h"

// What the battery manager asks of the rest of the instrument.
class PowerManagerOutInterface : public virtual TimerInterface {
public:
    // The battery level changed; the screens read it back through the level index.
    virtual void batteryStateChanged() = 0;

protected:
    ~PowerManagerOutInterface() = default;
};
