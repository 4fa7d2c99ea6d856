#pragma once

#include "meter/core/TimerInterface.h"

// Everything the screens may ask of or tell the rest of the instrument.
class UiManagerOutInterface : public virtual TimerInterface {
protected:
    ~UiManagerOutInterface() = default;
};
