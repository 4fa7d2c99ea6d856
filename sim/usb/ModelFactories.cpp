// The models a world file names, each built from its port's section.

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "sim/usb/FinishedDevice.h"
#include "sim/usb/HidRecoveryDevice.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/WorldFile.h"
#include "tool/devices/api/UsbIds.h"

namespace sim::usb {

namespace {

// A HID recovery chip: chip=1|2 its kind, input-report=N and output-report=N its report lengths
// (the id byte included), security=N the security configuration its loader answers.
std::unique_ptr<UsbDeviceModel> hidRecovery(const ModelSpec& spec) {
    HidRecoveryDevice::Config config;
    config.chipKind = spec.chipType == 2 ? 2 : 1;
    auto setting = [&](const char* key, auto& value) {
        auto it = spec.settings.find(key);
        if (it == spec.settings.end()) return;
        char* end = nullptr;
        const unsigned long number = std::strtoul(it->second.c_str(), &end, 0);
        if (it->second.empty() || *end != '\0') {
            throw std::invalid_argument("hid-recovery: " + std::string(key) + " takes a number, not '" + it->second + "'");
        }
        value = static_cast<std::remove_reference_t<decltype(value)>>(number);
    };
    setting("input-report", config.inputLength);
    setting("output-report", config.outputLength);
    setting("security", config.securityConfig);
    return std::make_unique<HidRecoveryDevice>(config);
}

}  // namespace

const std::map<std::string, ModelFactory>& modelFactories() {
    static const std::map<std::string, ModelFactory> factories = {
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
