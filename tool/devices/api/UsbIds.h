#pragma once
// The USB ids the tool's built-in filters, the simulated devices and the sample profile share.
// They are placeholders of our own, not any maker's: a real deployment configures its own.

#include <cstdint>

namespace usbids {

// Aligned as one 32-bit word, so that a std::atomic of it is one plain atomic word with every
// compiler: clang calls the atomic library (which no one links) for a type aligned below its size.
struct alignas(std::uint32_t) UsbId {
    std::uint16_t vendorId;
    std::uint16_t productId;
};

// The chip line's vendor.
constexpr std::uint16_t chipVendor = 0x1234;

// A chip's ROM boot loader on the bulk-pipe driver, by chip type (1 to 8).
constexpr UsbId romBulk(int chipType) { return {chipVendor, static_cast<std::uint16_t>(0x0100 + chipType)}; }
// The updater firmware running on the chip (a mass-storage device).
constexpr UsbId updater{chipVendor, 0x0200};
// A chip in recovery mode, behind the recovery driver.
constexpr UsbId recovery{chipVendor, 0x0300};
// The customer's finished device (the user firmware).
constexpr UsbId finished{0x1235, 0x0001};

// Built-in filters of the HID class: the chip line's recovery devices of two vendors.
constexpr UsbId hidRecovery[2] = {{chipVendor, 0x0301}, {0x1236, 0x0301}};
// The two kinds of HID recovery chip, told apart by their USB ids: kind 2 keeps a security
// configuration that its boot loader answers.
constexpr UsbId hidChipKind[2] = {hidRecovery[0], hidRecovery[1]};
// Built-in filters of the ROM-as-HID class: four ROM product ids of the chip vendor.
constexpr UsbId romHid[4] = {{chipVendor, 0x0401}, {chipVendor, 0x0402}, {chipVendor, 0x0403}, {chipVendor, 0x0404}};
// The recovery filters the device manager gives the HID and volume classes.
constexpr UsbId recoveryHidFilters[3] = {{chipVendor, 0x0301}, {0x1236, 0x0301}, {chipVendor, 0x0302}};
constexpr UsbId recoveryVolumeFilters[3] = {{chipVendor, 0x0200}, {chipVendor, 0x0201}, {0x1236, 0x0000}};

}  // namespace usbids
