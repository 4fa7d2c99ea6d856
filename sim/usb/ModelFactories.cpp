// The models a world file names, each built from its port's section.

#include <algorithm>
#include <cstdlib>

#include "sim/usb/FinishedDevice.h"
#include "sim/usb/HidRecoveryDevice.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/WorldFile.h"
#include "tool/devices/api/UsbIds.h"

namespace sim::usb {

namespace {

// A setting of the port's section as a number ("0x" hexadecimal), or the default.
long long setting(const ModelSpec& spec, const char* key, long long fallback) {
    auto it = spec.settings.find(key);
    if (it == spec.settings.end() || it->second.empty()) return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(it->second.c_str(), &end, 0);
    return *end == '\0' ? value : fallback;
}

std::unique_ptr<UsbDeviceModel> romBulk(const ModelSpec& spec) {
    RomBootDevice::Config config;
    config.chipType = spec.chipType != 0 ? spec.chipType : 8;
    config.vendorId = spec.vendorId.value_or(0);
    config.productId = spec.productId.value_or(0);
    config.securityMode = static_cast<DWORD>(setting(spec, "security", config.securityMode));
    config.packetSize = static_cast<BYTE>(setting(spec, "packet-size", config.packetSize));
    config.flashKilobytes = static_cast<DWORD>(setting(spec, "flash-kb", config.flashKilobytes));
    return std::make_unique<RomBulkModel>(config);
}

std::unique_ptr<UsbDeviceModel> romHid(const ModelSpec& spec) {
    RomHidModel::Config config;
    config.chipType = spec.chipType != 0 ? spec.chipType : 1;
    config.vendorId = spec.vendorId.value_or(0);
    config.productId = spec.productId.value_or(0);
    config.device.securityMode = static_cast<DWORD>(setting(spec, "security", config.device.securityMode));
    config.device.inputLength = static_cast<std::size_t>(
        std::clamp<long long>(setting(spec, "input-length", 65), 2, 0xFFFF));
    config.device.outputLength = static_cast<std::size_t>(
        std::clamp<long long>(setting(spec, "output-length", 1025), 2, 0xFFFF));
    return std::make_unique<RomHidModel>(config);
}

// A HID recovery chip: chip=1|2 its kind, input-length=N and output-length=N its report lengths
// (the id byte included), security=N the security configuration its loader answers.
std::unique_ptr<UsbDeviceModel> hidRecovery(const ModelSpec& spec) {
    HidRecoveryDevice::Config config;
    config.chipKind = spec.chipType == 2 ? 2 : 1;
    config.inputLength = static_cast<std::uint16_t>(
        std::clamp<long long>(setting(spec, "input-length", config.inputLength), 2, 0xFFFF));
    config.outputLength = static_cast<std::uint16_t>(
        std::clamp<long long>(setting(spec, "output-length", config.outputLength), 2, 0xFFFF));
    config.securityConfig = static_cast<DWORD>(setting(spec, "security", config.securityConfig));
    return std::make_unique<HidRecoveryDevice>(config);
}

}  // namespace

const std::map<std::string, ModelFactory>& modelFactories() {
    static const std::map<std::string, ModelFactory> factories = {
        {"rom-bulk", romBulk},
        {"rom-hid", romHid},
        {"updater", [](const ModelSpec&) { return std::make_unique<UpdaterModel>(); }},
        {"recovery", [](const ModelSpec&) { return std::make_unique<RecoverySink>(); }},
        {"hid-recovery", &hidRecovery},
        {"finished",
         [](const ModelSpec& spec) {
             return std::make_unique<FinishedDevice>(spec.vendorId.value_or(usbids::finished.vendorId),
                                                     spec.productId.value_or(usbids::finished.productId));
         }},
    };
    return factories;
}

}  // namespace sim::usb
