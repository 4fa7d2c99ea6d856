#pragma once
// Device models the device layer's tests plug into the simulated world.

#include <memory>

#include "sim/usb/FinishedDevice.h"
#include "sim/usb/UsbDeviceModel.h"
#include "tool/devices/api/UsbIds.h"

namespace testmodels {

// A mass-storage device with the updater's ids and bulk pipes; a pipe write (standing in for a
// command that restarts it) makes it leave and come back as a finished device.
class StorageDevice final : public sim::usb::UsbDeviceModel {
public:
    explicit StorageDevice(int volumes = 1) : m_volumes(volumes) {}
    sim::usb::UsbIdentity identity() const override {
        sim::usb::UsbIdentity id;
        id.vendorId = usbids::updater.vendorId;
        id.productId = usbids::updater.productId;
        id.description = L"Updater";
        return id;
    }
    sim::usb::UsbFunctions functions() const override {
        sim::usb::UsbFunctions functions;
        functions.storage = sim::usb::StorageFunction{L"SIM", L"Updater", m_volumes};
        functions.bulkPipes = true;
        return functions;
    }
    DWORD pipeWrite(std::span<const std::uint8_t>) override {
        host()->reEnumerate(
            std::make_unique<sim::usb::FinishedDevice>(usbids::finished.vendorId, usbids::finished.productId));
        return 0;
    }

private:
    int m_volumes;
};

}  // namespace testmodels
