#pragma once
// The calibration factors the attached head offers; a null slot is not offered. Filled after every
// publication of the head's settings, by head type and wavelength kind.

#include "meter/head/CalibrationFactor.h"

struct CalibrationFactors {
    ThermoCalibrationFactor* thermoOverall = nullptr;
    CalibrationFactor* powerWithLaser = nullptr;
    CalibrationFactor* energy = nullptr;
    CalibrationFactor* response = nullptr;
    CalibrationFactor* photoOverall = nullptr;
    CalibrationFactor* pyroOverall = nullptr;
    CalibrationFactor* energyWithLaser = nullptr;
};
