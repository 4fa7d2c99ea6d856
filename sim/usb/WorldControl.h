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
//   release HUB.PORT  lets the port's request held by a "hold-..." fault go on (or, given early,
//                     the next one that the fault holds); pulling the device out ends the hold,
//                     its request failing as a removed device's
//   state             moves nothing: answers what each port of the file holds now, in the file's
//                     order, on one line: "state 1.1 1235:0001 transfers=263 firmware=LEN:CRC;
//                     1.2 none transfers=0; ..." (the device's ids, "none", or "returning" for
//                     one on its way back; the data transfers the port carried; the product
//                     firmware the chip verified and boots and what its kernel programmed into
//                     its flash, each by length and CRC-32, once it has them; a port of a hub
//                     that is off the bus is left out). So a script or a test reads what each
//                     chip ended with from the world itself.
//
// HUB.PORT names a port as the world file's section does ("[port1.2]" is 1.2); the words take
// the ports the file puts a device on, and the ports it plugs a hub into ("parent=1:3" is 1.3):
// a hub pulled out takes everything below it off the bus, and plugged back it brings its
// ports' devices as they power up. A port's faults stay with the port. Any thread may call; the
// world serialises what it does.

#include <optional>
#include <string>

#include "sim/usb/WorldFile.h"

namespace sim::usb {

class UsbWorld;

class WorldControl {
public:
    // `world` was built from `description` and outlives this object.
    WorldControl(UsbWorld& world, WorldDescription description);

    // Carries out one line. Its answer: empty when a move was done (or the line is blank), the
    // state line for "state", else why the line was not carried out.
    std::string apply(const std::string& line);

private:
    // What a HUB.PORT names: the device the file puts there, or the hub it plugs there (its
    // number; hubs were added in description order, so their ids are their numbers).
    struct Target {
        std::string name;
        const WorldDescription::PortSpec* device = nullptr;
        int hub = 0;
    };
    std::optional<Target> find(const std::string& name, std::string& error) const;
    std::string release(const Target& target);
    std::string unplug(const Target& target);
    std::string plug(const Target& target);
    std::string state() const;

    UsbWorld& m_world;
    const WorldDescription m_description;
};

}  // namespace sim::usb
