#pragma once
// The simulated USB world the tool runs against: the default world or the options' world file,
// with the options' faults and timings, installed as the desktop layer's device backend.

#include <memory>
#include <string>

#include "sim/usb/UsbWorld.h"
#include "tool/ostrel/OstrelOptions.h"

// Null with an error text when the world file cannot be read or a fault does not fit.
std::shared_ptr<sim::usb::UsbWorld> installSimulatedWorld(const OstrelOptions& options, std::string& error);
