#pragma once
// The simulated USB world the tool runs against: the default world or the options' world file,
// with the options' faults and timings, installed as the desktop layer's device backend.

#include <memory>
#include <string>

#include "sim/usb/UsbWorld.h"
#include "sim/usb/WorldFile.h"
#include "tool/ostrel/OstrelOptions.h"

struct SimulatedWorld {
    std::shared_ptr<sim::usb::UsbWorld> world;
    // What it was built from: the ports and models an operator's replug brings back.
    sim::usb::WorldDescription description;
};

// Returns once the devices' drivers have loaded, but for those a fault makes slow. A null world
// with an error text when the world file cannot be read or a fault does not fit.
SimulatedWorld installSimulatedWorld(const OstrelOptions& options, std::string& error);
