#pragma once

#include "meter/core/TimerInterface.h"

// The host commands that need the rest of the instrument.
class PcCommsManagerOutInterface : public virtual TimerInterface {
protected:
    ~PcCommsManagerOutInterface() = default;
};
