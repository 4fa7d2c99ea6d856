/*
 * Carries out an operator's text commands on a running simulated world and answers in text. A line
 * is split into words, its port name is looked up in the description the world was built from, and
 * the resulting target, a device or a hub, goes to the handler of that word. Handlers return an
 * empty string on success and a reason otherwise. The description tells what belongs on a port,
 * while the world is asked what is there now, so the two must number their hubs alike.
 */
#include "sim/usb/WorldControl.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/kernel/EscapedText.h"
#include "sim/usb/ControlPipe.h"
#include "sim/usb/NumberText.h"
#include "sim/usb/UsbWorld.h"

namespace sim::usb {

namespace {

// Garbage is told as such, with as much of the line as names it.
std::string noWord(const std::string& line) {
    constexpr std::size_t shownBytes = 40;
    // The cut comes before the escaping, so 40 counts bytes of the line; the escaped text may be
    // longer.
    const std::string shown = platform::kernel::withControlsEscaped(std::string_view(line).substr(0, shownBytes));
    return "'" + shown + (line.size() > shownBytes ? "..." : "") +
           "' is no word the pipe knows: unplug, plug or replug HUB.PORT";
}

// No word of the pipe holds a control byte, or is longer than the pipe keeps of a line.
bool isGarbage(const std::string& line) {
    return line.size() > ControlPipe::maxLine ||
           std::any_of(line.begin(), line.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               // Tab and carriage return pass because the word splitting treats them as blanks.
               // Through the unsigned cast, bytes from 0x80 up count as large values and pass too,
               // not as negative ones below 0x20.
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
    // The test for a further word runs only for "state". With "state 1.1" it finds one, and the
    // line falls through to the refusal below, since "state" is not among the words listed there.
    if (!isGarbage(line) && word == "state" && !(words >> extra))
        return state();
    if (isGarbage(line) || (word != "unplug" && word != "plug" && word != "replug" && word != "release"))
        return noWord(line);
    // Exactly one word must follow: the first test catches a missing port, the second anything
    // after it.
    if (!(words >> name) || words >> extra)
        return word + " takes one port, HUB.PORT";
    std::string error;
    const auto target = find(name, error);
    if (!target)
        return error;
    if (word == "release")
        return release(*target);
    if (word == "unplug")
        return unplug(*target);
    if (word == "plug")
        return plug(*target);
    // A port that is empty already (its device left on its own) just gets its device back.
    (void)unplug(*target);
    // The result of the unplug is dropped, yet a device's port on a hub off the bus is still
    // reported, because plug makes the same check and returns the same text.
    return plug(*target);
}

std::optional<WorldControl::Target> WorldControl::find(const std::string& name, std::string& error) const {
    const std::size_t dot = name.find('.');
    const auto hub = parseNumber(name.substr(0, dot));
    // Without a dot the first part is the whole name and the second is empty, so "12" is refused
    // as no port.
    const auto number = dot == std::string::npos ? std::nullopt : parseNumber(name.substr(dot + 1));
    if (!hub || !number) {
        error = "'" + name + "' names no port: HUB.PORT, as [port1.2] is 1.2";
        return std::nullopt;
    }
    const std::string shown = std::to_string(*hub) + "." + std::to_string(*number);
    for (const auto& port : m_description.ports) {
        // The pointer leads into m_description, which is const and lives as long as this object,
        // so a target stays valid while its command runs.
        if (port.hub == *hub && port.port == *number)
            return Target{shown, &port, 0};
    }
    for (std::size_t n = 0; n < m_description.hubs.size(); ++n) {
        const auto& spec = m_description.hubs[n];
        // Hub numbers start at 1 and the index at 0: if the third hub has parent=1:3, the name 1.3
        // gives n = 2 and hub 3.
        if (spec.parentHub == *hub && spec.parentPort == *number)
            return Target{shown, nullptr, static_cast<int>(n) + 1};
    }
    error = "the world puts no device on port " + name;
    return std::nullopt;
}

std::string WorldControl::state() const {
    std::string answer = "state";
    // The separator is a blank before the first port shown and "; " after it. It changes only once
    // a port is written, so skipped ports leave no stray separator.
    const char* separator = " ";
    for (const auto& port : m_description.ports) {
        const auto report = m_world.portReport(port.hub, port.port);
        if (!report) continue;
        answer += separator + std::to_string(port.hub) + "." + std::to_string(port.port);
        separator = "; ";
        if (report->device) {
            char ids[16];
            std::snprintf(ids, sizeof ids, " %04x:%04x", report->device->vendorId, report->device->productId);
            answer += ids;
        } else {
            answer += report->returning ? " returning" : " none";
        }
        answer += " transfers=" + std::to_string(report->transfers);
        if (report->firmware) answer += " firmware=" + report->firmware->text();
        if (report->flash) answer += " flash=" + report->flash->text();
    }
    return answer;
}

std::string WorldControl::release(const Target& target) {
    if (!target.device)
        return "port " + target.name + " holds a hub: release takes a device's port";
    // The ports of a hub off the bus are not the world's until the hub is plugged back.
    if (m_world.hubPath(target.device->hub).empty())
        return "port " + target.name + " is off the bus: plug the hub it is on first";
    m_world.faults(target.device->hub, target.device->port).release();
    return {};
}

std::string WorldControl::unplug(const Target& target) {
    if (target.device && m_world.hubPath(target.device->hub).empty())
        return "port " + target.name + " is off the bus: plug the hub it is on first";
    // A hub target goes by its own number, a device target by the hub and port it sits on. False
    // from either call is answered as an empty port.
    const bool held = target.device ? m_world.unplug(target.device->hub, target.device->port)
                                    : m_world.removeHub(target.hub);
    if (!held)
        return "port " + target.name + " holds no device";
    return {};
}

std::string WorldControl::plug(const Target& target) {
    if (!target.device) {
        if (m_world.plugHub(target.hub))
            return {};
        // A failed plugHub does not say why, so the path decides: a hub with a path is on the bus
        // already, one without has its upstream hub missing.
        if (!m_world.hubPath(target.hub).empty())
            return "port " + target.name + " holds its hub: unplug it first";
        return "port " + target.name + " is off the bus: plug the hub it is on first";
    }
    const auto& port = *target.device;
    // This is checked ahead of the plug because the handler below answers every
    // std::invalid_argument as an occupied port.
    if (m_world.hubPath(port.hub).empty())
        return "port " + target.name + " is off the bus: plug the hub it is on first";
    const ModelKind& kind = modelKinds().at(port.device.model);
    // Only one step is followed: the powersUpAs of the model reached is not looked at again.
    const ModelKind& powered = kind.powersUpAs ? modelKinds().at(kind.powersUpAs) : kind;
    try {
        // Hubs were added in description order, so their ids are their numbers.
        m_world.plug(port.hub, port.port, powered.make(port.device));
    } catch (const std::invalid_argument&) {
        return "port " + target.name + " holds a device: unplug it first";
    }
    return {};
}

}  // namespace sim::usb
