#pragma once

#include "meter/core/PowerManagerOutInterface.h"

// Battery and charger handling. For now it only keeps its out interface.
class PowerManager {
public:
    explicit PowerManager(PowerManagerOutInterface* out) : m_out(out) {}

private:
    PowerManagerOutInterface* m_out;
};
