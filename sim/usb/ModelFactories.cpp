// The models a world file names, each built from its port's section.

#include "sim/usb/FinishedDevice.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/WorldFile.h"
#include "tool/devices/api/UsbIds.h"

namespace sim::usb {

const std::map<std::string, ModelFactory>& modelFactories() {
    static const std::map<std::string, ModelFactory> factories = {
        {"updater", [](const ModelSpec&) { return std::make_unique<UpdaterModel>(); }},
        {"recovery", [](const ModelSpec&) { return std::make_unique<RecoverySink>(); }},
        {"finished",
         [](const ModelSpec& spec) {
             return std::make_unique<FinishedDevice>(spec.vendorId.value_or(usbids::finished.vendorId),
                                                     spec.productId.value_or(usbids::finished.productId));
         }},
    };
    return factories;
}

}  // namespace sim::usb
