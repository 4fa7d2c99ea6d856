#pragma once
// The device-control requests of the tool's device layer and the byte records they carry, as the
// system's USB hub, storage and bulk-pipe drivers define them (little-endian, packed). Wide texts
// in the records are this platform's wchar_t.

#include <cstddef>

#include "platform/kernel/WinTypes.h"

// What a device answers to a request it does not know.
constexpr DWORD ERROR_INVALID_FUNCTION = 1;

// USB hub driver. The root-hub-name request shares its code with node information: a controller
// answers it with its root hub's name, a hub with its node information.
constexpr DWORD IOCTL_USB_GET_ROOT_HUB_NAME = 0x220408;
constexpr DWORD IOCTL_USB_GET_NODE_INFORMATION = 0x220408;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX = 0x220448;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME = 0x220420;

// Storage.
constexpr DWORD IOCTL_SCSI_PASS_THROUGH = 0x4D004;
constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x2D1080;
constexpr DWORD FSCTL_LOCK_VOLUME = 0x90018;
constexpr DWORD FSCTL_UNLOCK_VOLUME = 0x9001C;
constexpr DWORD FSCTL_DISMOUNT_VOLUME = 0x90020;
constexpr DWORD IOCTL_DISK_UPDATE_PROPERTIES = 0x70140;

// The chip maker's bulk-pipe driver: the 18-byte device descriptor, and a reset.
constexpr DWORD IOCTL_BULK_GET_DEVICE_DESCRIPTOR = 0x220000;
constexpr DWORD IOCTL_BULK_RESET = 0x220008;

// A HID device's capabilities as the HID library asks its driver for them: 8 bytes, input report
// length, output report length (the id byte included), vendor id, product id (16 bits each).
constexpr DWORD IOCTL_HID_GET_CAPS = 0xB0193;

namespace usbrecord {

// Root hub name: actual length (4), then the name.
constexpr std::size_t rootHubNameSize = 524;
constexpr std::size_t rootHubNameText = 4;

// Node information: node type (4), hub descriptor (71), bus powered (1).
constexpr std::size_t nodeInformationSize = 76;
constexpr std::size_t nodePortCount = 6;

// Node connection information.
constexpr std::size_t connectionSize = 35;
constexpr std::size_t connectionPort = 0;
constexpr std::size_t connectionDescriptor = 4;
constexpr std::size_t connectionVendorId = 12;
constexpr std::size_t connectionProductId = 14;
constexpr std::size_t connectionConfiguration = 22;
constexpr std::size_t connectionSpeed = 23;
constexpr std::size_t connectionIsHub = 24;
constexpr std::size_t connectionAddress = 25;
constexpr std::size_t connectionOpenPipes = 27;
constexpr std::size_t connectionStatus = 31;

// Driver key name: port (4), actual length (4), then the key.
constexpr std::size_t driverKeySize = 528;
constexpr std::size_t driverKeyText = 8;

// Storage device number: device type, device number, partition number (4 each).
constexpr std::size_t deviceNumberSize = 12;

// SCSI pass-through frame: the record (44 bytes), then the sense and data areas the record's
// offsets name.
constexpr std::size_t passThroughRecordSize = 44;
constexpr std::size_t passThroughStatus = 2;
constexpr std::size_t passThroughCdbLength = 6;
constexpr std::size_t passThroughSenseLength = 7;
constexpr std::size_t passThroughDataIn = 8;
constexpr std::size_t passThroughTransferLength = 12;
constexpr std::size_t passThroughTimeOut = 16;
constexpr std::size_t passThroughDataOffset = 20;
constexpr std::size_t passThroughSenseOffset = 24;
constexpr std::size_t passThroughCdb = 28;
constexpr std::size_t passThroughMaxCdb = 16;
constexpr std::size_t senseSize = 18;
constexpr std::size_t maxTransfer = 65536;

}  // namespace usbrecord
