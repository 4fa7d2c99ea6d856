#include "sim/usb/WorldFile.h"

#include <cstdlib>
#include <cwctype>

#include "platform/desktop/IniDocument.h"
#include "platform/kernel/Utf8.h"
#include "sim/usb/UsbFaults.h"
#include "sim/usb/UsbWorld.h"

namespace sim::usb {

namespace {

std::string narrow(const std::wstring& text) { return platform::kernel::toUtf8(text); }

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<long> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0') return std::nullopt;
    return value;
}

// "[hubN]" and "[portH.P]" name their numbers.
bool sectionNumbers(const std::string& name, const std::string& prefix, std::vector<long>& numbers) {
    if (name.rfind(prefix, 0) != 0) return false;
    numbers.clear();
    std::string rest = name.substr(prefix.size());
    std::size_t at = 0;
    while (at <= rest.size()) {
        const std::size_t dot = rest.find('.', at);
        auto n = number(rest.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        if (!n || *n < 1) return false;
        numbers.push_back(*n);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return true;
}

}  // namespace

std::optional<WorldDescription> parseWorldFile(const std::wstring& text, std::string& error) {
    platform::desktop::IniDocument ini(text);
    WorldDescription world;
    for (const auto& wideSection : ini.sectionNames()) {
        const std::string section = lower(narrow(wideSection));
        auto get = [&](const wchar_t* key) {
            auto value = ini.value(wideSection, key);
            return value ? narrow(*value) : std::string();
        };
        std::vector<long> numbers;
        if (section == "world") {
            const std::string timings = get(L"timings");
            if (!timings.empty()) {
                world.timings = UsbTimings::fromName(timings);
                if (!world.timings) {
                    error = "timings must be real or fast, not '" + timings + "'";
                    return std::nullopt;
                }
            }
        } else if (sectionNumbers(section, "hub", numbers) && numbers.size() == 1) {
            if (numbers[0] != static_cast<long>(world.hubs.size()) + 1) {
                error = "hubs are numbered 1 up in order: [" + section + "]";
                return std::nullopt;
            }
            WorldDescription::HubSpec hub;
            auto ports = number(get(L"ports"));
            if (!ports || *ports < 1 || *ports > 127) {
                error = "[" + section + "] needs ports=1..127";
                return std::nullopt;
            }
            hub.ports = static_cast<int>(*ports);
            const std::string parent = get(L"parent");
            if (!parent.empty()) {
                const auto colon = parent.find(':');
                auto parentHub = number(parent.substr(0, colon));
                auto parentPort = colon == std::string::npos ? std::nullopt : number(parent.substr(colon + 1));
                if (!parentHub || !parentPort || *parentHub < 1 || *parentHub > static_cast<long>(world.hubs.size()) ||
                    *parentPort < 1 || *parentPort > world.hubs[*parentHub - 1].ports) {
                    error = "[" + section + "] parent must be HUB:PORT of an earlier hub";
                    return std::nullopt;
                }
                hub.parentHub = static_cast<int>(*parentHub);
                hub.parentPort = static_cast<int>(*parentPort);
            }
            world.hubs.push_back(hub);
        } else if (sectionNumbers(section, "port", numbers) && numbers.size() == 2) {
            WorldDescription::PortSpec port;
            port.hub = static_cast<int>(numbers[0]);
            port.port = static_cast<int>(numbers[1]);
            if (port.hub > static_cast<int>(world.hubs.size()) || port.port > world.hubs[port.hub - 1].ports) {
                error = "[" + section + "] names no port of a hub above it";
                return std::nullopt;
            }
            for (const auto& wideKey : ini.keys(wideSection)) {
                const std::string key = lower(narrow(wideKey));
                const std::string value = get(wideKey.c_str());
                if (key == "model") {
                    port.device.model = lower(value);
                } else if (key == "chip") {
                    auto chip = number(value);
                    if (!chip || *chip < 0) {
                        error = "[" + section + "] chip must be a number";
                        return std::nullopt;
                    }
                    port.device.chipType = static_cast<int>(*chip);
                } else if (key == "vid" || key == "pid") {
                    auto id = number(value);
                    if (!id || *id < 0 || *id > 0xFFFF) {
                        error = "[" + section + "] " + key + " must be a 16-bit number";
                        return std::nullopt;
                    }
                    (key == "vid" ? port.device.vendorId : port.device.productId) = static_cast<std::uint16_t>(*id);
                } else if (key == "faults") {
                    std::size_t at = 0;
                    while (at < value.size()) {
                        std::size_t comma = value.find(',', at);
                        if (comma == std::string::npos) comma = value.size();
                        if (comma > at) port.faults.push_back(value.substr(at, comma - at));
                        at = comma + 1;
                    }
                } else {
                    port.device.settings[key] = value;
                }
            }
            if (!modelFactories().count(port.device.model)) {
                error = "[" + section + "] model '" + port.device.model + "' is not one of the known models";
                return std::nullopt;
            }
            world.ports.push_back(port);
            if (world.ports.size() > maxDevicePorts) {
                error = "a world holds devices on 16 ports at most";
                return std::nullopt;
            }
        } else {
            error = "unknown section [" + section + "]";
            return std::nullopt;
        }
    }
    if (world.hubs.empty()) {
        error = "a world needs a hub";
        return std::nullopt;
    }
    return world;
}

WorldDescription defaultWorld() {
    WorldDescription world;
    world.hubs.push_back({4, 0, 0});
    // A build without the ROM model leaves the ports empty.
    if (!modelFactories().count("rom-bulk")) return world;
    for (int port = 1; port <= 4; ++port) {
        WorldDescription::PortSpec spec;
        spec.hub = 1;
        spec.port = port;
        spec.device.model = "rom-bulk";
        spec.device.chipType = 8;
        world.ports.push_back(spec);
    }
    return world;
}

std::vector<std::string> modelNames() {
    std::vector<std::string> names;
    for (const auto& [name, factory] : modelFactories()) names.push_back(name);
    return names;
}

std::string buildWorld(UsbWorld& world, const WorldDescription& description) {
    std::vector<HubId> hubs;
    for (const auto& hub : description.hubs) {
        hubs.push_back(hub.parentHub == 0 ? world.addController(hub.ports)
                                          : world.addHub(hubs[hub.parentHub - 1], hub.parentPort, hub.ports));
    }
    for (const auto& port : description.ports) {
        auto factory = modelFactories().find(port.device.model);
        if (factory == modelFactories().end()) return "no model '" + port.device.model + "'";
        for (const auto& fault : port.faults) world.faults(hubs[port.hub - 1], port.port).add(fault);
        world.plug(hubs[port.hub - 1], port.port, factory->second(port.device));
    }
    return {};
}

std::string applyPortFault(UsbWorld& world, const WorldDescription& description, const std::string& option) {
    int port = 0;
    std::string fault;
    if (!parsePortFault(option, port, fault)) return "--sim-fault takes PORT:FAULT, not '" + option + "'";
    if (port > static_cast<int>(description.ports.size())) {
        return "--sim-fault: the world has " + std::to_string(description.ports.size()) + " ports with devices";
    }
    const auto& spec = description.ports[port - 1];
    // Hubs were added in description order, so their ids are their numbers.
    world.faults(spec.hub, spec.port).add(fault);
    return {};
}

}  // namespace sim::usb
