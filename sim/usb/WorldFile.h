#pragma once
// World files: a simulated USB world described in INI form, read with the desktop layer's
// IniDocument.
//
//   [world]
//   timings=fast              ; real (default) or fast
//   [hub1]                    ; hubs are numbered 1 up in the order of their sections
//   ports=4                   ; without "parent": the root hub of a host controller of its own
//   [hub2]
//   ports=7
//   parent=1:3                ; an external hub on port 3 of hub 1
//   [port1.2]                 ; the device on port 2 of hub 1
//   model=rom-bulk            ; a model name (see modelKinds())
//   chip=8                    ; the model's own keys, each with the values it takes
//   faults=lock-refusals=2,unplug-at-transfer=3   ; the port's faults, separated by commas
//
// Up to 16 ports may hold devices. "--sim-fault PORT:FAULT" numbers those ports 1 up, in the
// order of their sections. A key, model or fault the world does not know, or a value out of its
// range, is refused with the reason: taken silently, it would change nothing.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/usb/UsbDeviceModel.h"
#include "sim/usb/UsbTimings.h"

namespace sim::usb {

class UsbWorld;

// What a world file says of one device.
struct ModelSpec {
    std::string model;
    int chipType = 0;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    // The model's other keys of the port's section, key lower-cased.
    std::map<std::string, std::string> settings;
};

// A key a model takes in its port's section and the values it allows.
struct ModelKey {
    const char* name;
    long long minimum;
    long long maximum;
    // The values as the help and the refusals name them ("1..8", "0x12343412 or 0x56787856").
    const char* values;
    // When not empty, only these values are taken.
    std::vector<long long> choices = {};

    bool takes(long long value) const;
};

struct WorldDescription {
    struct HubSpec {
        int ports = 0;
        // 0 for a root hub.
        int parentHub = 0;
        int parentPort = 0;
    };
    struct PortSpec {
        int hub = 0;
        int port = 0;
        ModelSpec device;
        std::vector<std::string> faults;
    };
    std::optional<UsbTimings> timings;
    std::vector<HubSpec> hubs;
    std::vector<PortSpec> ports;
};

static constexpr std::size_t maxDevicePorts = 16;

// Reads a world file's text; nothing (with `error`) for what it cannot take.
std::optional<WorldDescription> parseWorldFile(const std::wstring& text, std::string& error);
// One host controller whose root hub has 4 ports, each with a ROM boot loader on bulk pipes of
// chip type 8 with the sample ids.
WorldDescription defaultWorld();

using ModelFactory = std::function<std::unique_ptr<UsbDeviceModel>(const ModelSpec&)>;
// A model a world file can name: how it is built, the keys it takes, what it is (for the help).
struct ModelKind {
    ModelFactory make;
    std::vector<ModelKey> keys;
    const char* what;
    // The model a device of this kind comes up as when its power returns, where it is another (a
    // chip in its updater loses it and starts from its ROM); null: this one.
    const char* powersUpAs = nullptr;

    const ModelKey* key(const std::string& name) const;
};
const std::map<std::string, ModelKind>& modelKinds();
// The models and their keys as --help shows them.
std::string modelHelp();

// Adds the hubs and plugs the devices; an error text, or empty.
std::string buildWorld(UsbWorld& world, const WorldDescription& description);
// "PORT:FAULT" of --sim-fault on a built world; an error text, or empty.
std::string applyPortFault(UsbWorld& world, const WorldDescription& description, const std::string& option);

}  // namespace sim::usb
