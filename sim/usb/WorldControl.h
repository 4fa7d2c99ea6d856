#pragma once
// An operator's hands in a running simulated world: words that take a port's device off the bus
// and put one back, as a person pulls a cable out and plugs a chip in.
//
//   unplug HUB.PORT   the port's device leaves the bus and stays away, also one that was
//                     re-enumerating (a pulled cable is pulled at every moment)
//   plug HUB.PORT     a device of the port's model in the world file arrives as it powers up: a
//                     chip the file puts in its updater comes up in its ROM (the updater lived in
//                     its memory), every other model as the file describes it
//   replug HUB.PORT   both, one after the other
//
// HUB.PORT names a port as the world file's section does ("[port1.2]" is 1.2); the words take
// only the ports the file puts a device on. The port's faults stay with the port. Any thread may
// call; the world serialises what it does.

#include <string>

#include "sim/usb/WorldFile.h"

namespace sim::usb {

class UsbWorld;

class WorldControl {
public:
    // `world` was built from `description` and outlives this object.
    WorldControl(UsbWorld& world, WorldDescription description);

    // Carries out one line; empty when done (or the line is blank), else why it was not.
    std::string apply(const std::string& line);

private:
    const WorldDescription::PortSpec* find(const std::string& name, std::string& error) const;
    std::string unplug(const WorldDescription::PortSpec& port);
    std::string plug(const WorldDescription::PortSpec& port);

    UsbWorld& m_world;
    const WorldDescription m_description;
};

}  // namespace sim::usb
