/*
 * Turns the text of a world file into a description, and a description into hubs, devices and
 * faults in a world. Reading checks the raw headers first, then takes the sections in file order,
 * each checked against the hubs and ports read before it; the first refusal leaves its reason in
 * one shared error text and ends the read. Building relies on the order reading enforces, where a
 * parent hub comes before its children. A fault option is applied last, to a world already built
 * from the same description.
 */
#include "sim/usb/WorldFile.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "platform/desktop/IniDocument.h"
#include "platform/kernel/Utf8.h"
#include "sim/usb/FaultRules.h"
#include "sim/usb/NumberText.h"
#include "sim/usb/UsbFaults.h"
#include "sim/usb/UsbWorld.h"

namespace sim::usb {

namespace {

std::string narrow(const std::wstring& text) { return platform::kernel::toUtf8(text); }

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\v\f");
    if (first == std::string::npos) return {};
    // At least one other character exists here, so the search from the end succeeds. Newline is
    // not in the set because the caller has already split the text at newlines.
    return text.substr(first, text.find_last_not_of(" \t\r\v\f") - first + 1);
}

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "[hubN]" and "[portH.P]" name their numbers.
bool sectionNumbers(const std::string& name, const std::string& prefix, std::vector<long>& numbers) {
    if (name.rfind(prefix, 0) != 0) return false;
    numbers.clear();
    std::string rest = name.substr(prefix.size());
    std::size_t at = 0;
    // The "<=" lets an empty piece after a final dot reach parseNumber instead of being dropped.
    // For "port1.2" the rest is "1.2", and the pieces "1" and "2" give the numbers 1 and 2.
    while (at <= rest.size()) {
        const std::size_t dot = rest.find('.', at);
        auto n =
            parseNumber(rest.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        // Numbers of at least 1 let callers subtract 1 for an index, and the upper limit keeps the
        // later casts to long and int exact.
        if (!n || *n < 1 || *n > 1000)
            return false;
        numbers.push_back(static_cast<long>(*n));
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return true;
}

std::vector<std::string> splitFaults(const std::string& list) {
    std::vector<std::string> faults;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        // Empty pieces are dropped, so "a,,b" gives two faults and an empty list none. Blanks
        // around a comma stay part of the fault's text.
        if (comma > at)
            faults.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return faults;
}

// Reads the sections of a world file one after the other; the first refusal ends it.
class WorldReader {
public:
    // The text is kept by reference, so the caller's string must outlive the reader;
    // parseWorldFile holds it in a local for that.
    explicit WorldReader(const std::wstring& text) : m_text(text), m_ini(text) {}

    std::optional<WorldDescription> read(std::string& error) {
        // This has to look at the raw text, because the section names taken from m_ini no longer
        // show how a header was written.
        if (!headersAreWhole()) {
            error = m_error;
            return std::nullopt;
        }
        for (const auto& wideSection : m_ini.sectionNames()) {
            // Two spellings are kept: the file's own for lookups in m_ini, and a lower-cased one
            // for matching and for error texts.
            m_wide = wideSection;
            m_section = lower(narrow(wideSection));
            if (!section()) {
                error = m_error;
                return std::nullopt;
            }
        }
        if (m_world.hubs.empty()) {
            error = "a world needs a hub";
            return std::nullopt;
        }
        return m_world;
    }

private:
    // The profile-file reader takes "[name" and "[name]text" as the section "name"; in a world
    // file they are typing errors that would move a device without a word.
    bool headersAreWhole() {
        std::size_t at = 0;
        while (at < m_text.size()) {
            std::size_t end = m_text.find(L'\n', at);
            if (end == std::wstring::npos) end = m_text.size();
            const std::string line = trimmed(narrow(m_text.substr(at, end - at)));
            at = end + 1;
            if (line.empty() || line.front() != '[') continue;
            const std::size_t close = line.find(']');
            if (close == std::string::npos) return refuse("'" + line + "' has no closing ]");
            const std::string after = trimmed(line.substr(close + 1));
            // Only a comment may follow the bracket: "[hub1] ; root" passes, "[hub1] ports=4" is
            // refused.
            if (!after.empty() && after.front() != ';') return refuse("'" + line + "' has text after the ]");
        }
        return true;
    }

    bool section() {
        std::vector<long> numbers;
        if (m_section == "world")
            return world();
        // The count of numbers tells the kinds apart: "[hub1.2]" has two, fails here and ends as
        // an unknown section.
        if (sectionNumbers(m_section, "hub", numbers) && numbers.size() == 1)
            return hub(numbers[0]);
        if (sectionNumbers(m_section, "port", numbers) && numbers.size() == 2)
            return port(numbers);
        return refuse("unknown section [" + m_section + "]");
    }

    // Returns false in every case, so a check can store its reason and fail in a single return
    // statement.
    bool refuse(std::string reason) {
        m_error = std::move(reason);
        return false;
    }
    bool refuseHere(const std::string& reason) { return refuse("[" + m_section + "] " + reason); }

    std::string get(const char* key) const {
        auto value = m_ini.value(m_wide, platform::kernel::fromUtf8(key));
        // A missing key and a key with an empty value both come back as an empty string, so
        // callers treat them alike.
        return value ? narrow(*value) : std::string();
    }

    // The section's keys, lower-cased; a line that is no KEY=VALUE is refused.
    std::optional<std::vector<std::string>> keys() {
        for (const auto& line : m_ini.sectionLines(m_wide)) {
            if (line.find(L'=') == std::wstring::npos) {
                refuseHere("'" + narrow(line) + "' is no KEY=VALUE line");
                return std::nullopt;
            }
        }
        std::vector<std::string> keys;
        for (const auto& key : m_ini.keys(m_wide)) {
            keys.push_back(lower(narrow(key)));
            // The profile-file reader takes the first; a second one would be ignored unseen.
            if (std::count(keys.begin(), keys.end(), keys.back()) > 1) {
                refuseHere("gives '" + keys.back() + "' twice");
                return std::nullopt;
            }
        }
        return keys;
    }

    // Every key of the section is one of `known`.
    bool onlyKeys(std::initializer_list<std::string_view> known) {
        auto present = keys();
        // Empty means keys() has already stored its reason, so nothing is added here.
        if (!present)
            return false;
        for (const auto& key : *present) {
            if (std::find(known.begin(), known.end(), key) == known.end())
                return refuseHere("has no key '" + key + "'");
        }
        return true;
    }

    bool world() {
        if (m_worldSeen)
            return refuseHere("is given twice");
        m_worldSeen = true;
        if (!onlyKeys({"timings"}))
            return false;
        const std::string timings = get("timings");
        // Without a value the description's timings stay unset, which keeps "not given" apart from
        // an explicit "real".
        if (timings.empty())
            return true;
        m_world.timings = UsbTimings::fromName(timings);
        return m_world.timings || refuse("timings must be real or fast, not '" + timings + "'");
    }

    bool hub(long number) {
        // After two hubs only [hub3] is accepted. This makes hub N the entry at index N - 1, which
        // the parent and port checks below and buildWorld depend on.
        if (number != static_cast<long>(m_world.hubs.size()) + 1) {
            return refuse("hubs are numbered 1 up in order: [" + m_section + "]");
        }
        if (!onlyKeys({"ports", "parent"}))
            return false;
        WorldDescription::HubSpec hub;
        auto ports = parseNumber(get("ports"));
        if (!ports || *ports < 1 || *ports > 127)
            return refuseHere("needs ports=1..127");
        hub.ports = static_cast<int>(*ports);
        const std::string parent = get("parent");
        if (!parent.empty()) {
            const auto colon = parent.find(':');
            auto parentHub = parseNumber(parent.substr(0, colon));
            auto parentPort =
                colon == std::string::npos ? std::nullopt : parseNumber(parent.substr(colon + 1));
            // The hub number is bounded before it is used as an index. This hub is not in the list
            // yet, so it cannot be its own parent, and loops cannot arise. With hub 1 at ports=4,
            // parent=1:3 passes and parent=1:5 is refused.
            if (!parentHub || !parentPort || *parentHub < 1 ||
                *parentHub > static_cast<long>(m_world.hubs.size()) || *parentPort < 1 ||
                *parentPort > m_world.hubs[*parentHub - 1].ports) {
                return refuseHere("parent must be HUB:PORT of an earlier hub");
            }
            hub.parentHub = static_cast<int>(*parentHub);
            hub.parentPort = static_cast<int>(*parentPort);
            // The upstream port is claimed in the same set as device ports, so a later [port1.3]
            // is refused when a hub has parent=1:3, and the other way round.
            if (!take(hub.parentHub, hub.parentPort))
                return false;
        }
        m_world.hubs.push_back(hub);
        return true;
    }

    bool port(const std::vector<long>& numbers) {
        WorldDescription::PortSpec port;
        port.hub = static_cast<int>(numbers[0]);
        port.port = static_cast<int>(numbers[1]);
        // Only hubs already read count, so a port's section must stand below that of its hub. The
        // first test guards the index in the second.
        if (port.hub > static_cast<int>(m_world.hubs.size()) ||
            port.port > m_world.hubs[port.hub - 1].ports) {
            return refuseHere("names no port of a hub above it");
        }
        if (!take(port.hub, port.port))
            return false;
        port.device.model = lower(get("model"));
        const auto kind = modelKinds().find(port.device.model);
        if (kind == modelKinds().end()) {
            return refuseHere("model '" + port.device.model + "' is not one of the known models");
        }
        auto present = keys();
        if (!present)
            return false;
        // Only the model is required. Other keys are checked when present; an absent one leaves
        // the default in the spec, such as chip type 0 or no vendor id.
        for (const auto& key : *present) {
            if (key == "model")
                continue;
            if (!(key == "faults" ? faults(port) : modelKey(kind->second, key, port.device)))
                return false;
        }
        m_world.ports.push_back(port);
        // The port is added before the count is compared, so the sixteenth passes and the
        // seventeenth is refused.
        return m_world.ports.size() <= maxDevicePorts ||
               refuse("a world holds devices on 16 ports at most");
    }

    bool faults(WorldDescription::PortSpec& port) {
        for (const auto& fault : splitFaults(get("faults"))) {
            if (auto problem = checkFault(fault); !problem.empty())
                return refuseHere(problem);
            port.faults.push_back(fault);
        }
        return true;
    }

    bool modelKey(const ModelKind& kind, const std::string& key, ModelSpec& device) {
        // The model's own table decides which keys exist and which values they take, so a key
        // added there is accepted here without a change.
        const ModelKey* rule = kind.key(key);
        if (!rule)
            return refuseHere("model '" + device.model + "' takes no key '" + key + "'");
        const std::string text = get(key.c_str());
        const auto value = parseNumber(text);
        if (!value || !rule->takes(*value))
            return refuseHere(key + " must be " + rule->values);
        if (key == "chip") {
            device.chipType = static_cast<int>(*value);
        } else if (key == "vid" || key == "pid") {
            (key == "vid" ? device.vendorId : device.productId) =
                static_cast<std::uint16_t>(*value);
        } else {
            // Other settings keep the text as written, not the parsed number, so a factory that
            // needs the number has to convert it again.
            device.settings[key] = text;
        }
        return true;
    }

    // A port holds one device or one hub.
    bool take(int hub, int port) {
        // Inserting both tests and claims the port: the second member of the result is false when
        // the pair was there already.
        if (!m_taken.insert({hub, port}).second) {
            return refuseHere("port " + std::to_string(port) + " of hub " + std::to_string(hub) +
                              " is taken already");
        }
        return true;
    }

    const std::wstring& m_text;
    platform::desktop::IniDocument m_ini;
    WorldDescription m_world;
    std::set<std::pair<int, int>> m_taken;
    bool m_worldSeen = false;
    std::wstring m_wide;
    std::string m_section;
    std::string m_error;
};

}  // namespace

std::optional<WorldDescription> parseWorldFile(const std::wstring& text, std::string& error) {
    // A mark an editor put in front is no part of the first section's header.
    const std::wstring whole(platform::desktop::withoutByteOrderMark(text));
    return WorldReader(whole).read(error);
}

WorldDescription defaultWorld() {
    WorldDescription world;
    world.hubs.push_back({4, 0, 0});
    // A build without the ROM model leaves the ports empty.
    if (!modelKinds().count("rom-bulk"))
        return world;
    for (int port = 1; port <= 4; ++port) {
        WorldDescription::PortSpec spec;
        spec.hub = 1;
        spec.port = port;
        // The ids are left unset, as in a section that gives no vid or pid.
        spec.device.model = "rom-bulk";
        spec.device.chipType = 8;
        world.ports.push_back(spec);
    }
    return world;
}

std::string buildWorld(UsbWorld& world, const WorldDescription& description) {
    std::vector<HubId> hubs;
    for (const auto& hub : description.hubs) {
        // The ids are collected in description order, so a parent's id is at index parentHub - 1.
        // A description not made by the parser must also list parents first, or that entry does
        // not exist yet.
        hubs.push_back(hub.parentHub == 0 ? world.addController(hub.ports)
                                          : world.addHub(hubs[hub.parentHub - 1], hub.parentPort, hub.ports));
    }
    for (const auto& port : description.ports) {
        auto kind = modelKinds().find(port.device.model);
        // A description made in code may name a model the parser would have refused. On this
        // return the hubs and the ports handled so far stay in the world.
        if (kind == modelKinds().end())
            return "no model '" + port.device.model + "'";
        // Faults go in before the device is plugged, so they are in place when it arrives.
        for (const auto& fault : port.faults) world.faults(hubs[port.hub - 1], port.port).add(fault);
        const ModelKind& powered = kind->second.powersUpAs ? modelKinds().at(kind->second.powersUpAs) : kind->second;
        // The device spec is copied into the function because it may run after the description is
        // gone. The model is held by reference, so the map behind modelKinds() must last as long
        // as the world can call this.
        world.setPowerUp(hubs[port.hub - 1], port.port, [&powered, device = port.device] { return powered.make(device); });
        // The first plug uses the model the file names, not the one it powers up as: a chip
        // described in its updater starts there, and only a later power-up gives the other model.
        world.plug(hubs[port.hub - 1], port.port, kind->second.make(port.device));
    }
    return {};
}

std::string applyPortFault(UsbWorld& world, const WorldDescription& description, const std::string& option) {
    int port = 0;
    std::string fault;
    if (!parsePortFault(option, port, fault)) return "--sim-fault takes PORT:FAULT, not '" + option + "'";
    // The fault is checked before the world is touched, so a refused option changes nothing.
    if (auto problem = checkFault(fault); !problem.empty())
        return "--sim-fault " + option + ": " + problem;
    if (port > static_cast<int>(description.ports.size())) {
        return "--sim-fault: the world has " + std::to_string(description.ports.size()) + " ports with devices";
    }
    // The number counts device sections, not hub ports: with [port1.2] first and [port2.5] second,
    // "2:..." puts the fault on port 5 of hub 2.
    const auto& spec = description.ports[port - 1];
    // Hubs were added in description order, so their ids are their numbers.
    world.faults(spec.hub, spec.port).add(fault);
    return {};
}

}  // namespace sim::usb
