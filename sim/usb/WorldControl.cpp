#include "sim/usb/WorldControl.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "platform/kernel/EscapedText.h"
#include "sim/usb/ControlPipe.h"
#include "sim/usb/NumberText.h"
#include "sim/usb/UsbWorld.h"

namespace sim::usb {

namespace {

std::string portName(const WorldDescription::PortSpec& port) {
    return std::to_string(port.hub) + "." + std::to_string(port.port);
}

// Garbage is told as such, with as much of the line as names it.
std::string noWord(const std::string& line) {
    constexpr std::size_t shownBytes = 40;
    const std::string shown = platform::kernel::withControlsEscaped(std::string_view(line).substr(0, shownBytes));
    return "'" + shown + (line.size() > shownBytes ? "..." : "") +
           "' is no word the pipe knows: unplug, plug or replug HUB.PORT";
}

// No word of the pipe holds a control byte, or is longer than the pipe keeps of a line.
bool isGarbage(const std::string& line) {
    return line.size() > ControlPipe::maxLine ||
           std::any_of(line.begin(), line.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return (byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7F;
           });
}

}  // namespace

WorldControl::WorldControl(UsbWorld& world, WorldDescription description)
    : m_world(world), m_description(std::move(description)) {}

std::string WorldControl::apply(const std::string& line) {
    std::istringstream words(line);
    std::string word;
    std::string name;
    std::string extra;
    if (!(words >> word))
        return {};
    if (isGarbage(line) || (word != "unplug" && word != "plug" && word != "replug"))
        return noWord(line);
    if (!(words >> name) || words >> extra)
        return word + " takes one port, HUB.PORT";
    std::string error;
    const WorldDescription::PortSpec* port = find(name, error);
    if (!port)
        return error;
    if (word == "unplug")
        return unplug(*port);
    if (word == "plug")
        return plug(*port);
    // A port that is empty already (its device left on its own) just gets its device back.
    (void)unplug(*port);
    return plug(*port);
}

const WorldDescription::PortSpec* WorldControl::find(const std::string& name,
                                                     std::string& error) const {
    const std::size_t dot = name.find('.');
    const auto hub = parseNumber(name.substr(0, dot));
    const auto number = dot == std::string::npos ? std::nullopt : parseNumber(name.substr(dot + 1));
    if (!hub || !number) {
        error = "'" + name + "' names no port: HUB.PORT, as [port1.2] is 1.2";
        return nullptr;
    }
    for (const auto& port : m_description.ports) {
        if (port.hub == *hub && port.port == *number)
            return &port;
    }
    error = "the world puts no device on port " + name;
    return nullptr;
}

std::string WorldControl::unplug(const WorldDescription::PortSpec& port) {
    if (!m_world.unplug(port.hub, port.port))
        return "port " + portName(port) + " holds no device";
    return {};
}

std::string WorldControl::plug(const WorldDescription::PortSpec& port) {
    const ModelKind& kind = modelKinds().at(port.device.model);
    const ModelKind& powered = kind.powersUpAs ? modelKinds().at(kind.powersUpAs) : kind;
    try {
        // Hubs were added in description order, so their ids are their numbers.
        m_world.plug(port.hub, port.port, powered.make(port.device));
    } catch (const std::invalid_argument&) {
        return "port " + portName(port) + " holds a device: unplug it first";
    }
    return {};
}

}  // namespace sim::usb
