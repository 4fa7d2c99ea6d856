#pragma once
// A device running its user firmware: a plain USB device with the finished ids and no storage.

#include "sim/usb/UsbDeviceModel.h"

namespace sim::usb {

class FinishedDevice final : public UsbDeviceModel {
public:
    FinishedDevice(std::uint16_t vendorId, std::uint16_t productId, std::wstring description = L"Finished Device")
        : m_vendorId(vendorId), m_productId(productId), m_description(std::move(description)) {}

    UsbIdentity identity() const override {
        UsbIdentity id;
        id.vendorId = m_vendorId;
        id.productId = m_productId;
        id.description = m_description;
        return id;
    }

private:
    std::uint16_t m_vendorId;
    std::uint16_t m_productId;
    std::wstring m_description;
};

}  // namespace sim::usb
