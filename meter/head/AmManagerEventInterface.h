#pragma once

#include "meter/core/TimerInterface.h"

// How the measurement manager reports head events to the mediator.
class AmManagerEventInterface : public virtual TimerInterface {
protected:
    ~AmManagerEventInterface() = default;
};
