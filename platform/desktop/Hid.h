#pragma once
// The HID library's calls the tool's device layer uses: the capabilities of an open HID device
// (its report lengths, the id byte included) through the preparsed data the HID driver hands out.
// The tool reaches them by name from "hid.dll" through the entry-point table (SystemLibraries.h);
// the driver answers IOCTL_HID_GET_CAPS (DeviceIoControls.h) on the device's handle.

#include "platform/kernel/WinTypes.h"

using USHORT = std::uint16_t;
using NTSTATUS = LONG;

// Opaque to callers: made by HidD_GetPreparsedData, released by HidD_FreePreparsedData.
struct HIDP_PREPARSED_DATA;
using PHIDP_PREPARSED_DATA = HIDP_PREPARSED_DATA*;

struct HIDP_CAPS {
    USHORT Usage;
    USHORT UsagePage;
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    USHORT Reserved[17];
    USHORT NumberLinkCollectionNodes;
    USHORT NumberInputButtonCaps;
    USHORT NumberInputValueCaps;
    USHORT NumberInputDataIndices;
    USHORT NumberOutputButtonCaps;
    USHORT NumberOutputValueCaps;
    USHORT NumberOutputDataIndices;
    USHORT NumberFeatureButtonCaps;
    USHORT NumberFeatureValueCaps;
    USHORT NumberFeatureDataIndices;
};
using PHIDP_CAPS = HIDP_CAPS*;

// The system's code for a report length a caller cannot work with.
constexpr DWORD ERROR_BAD_LENGTH = 24;

constexpr NTSTATUS HIDP_STATUS_SUCCESS = 0x00110000;
constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = static_cast<NTSTATUS>(0xC0110001u);

// FALSE with the last error of the driver's request when the handle is no HID device.
BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData);
// FALSE (ERROR_INVALID_PARAMETER) for anything HidD_GetPreparsedData did not make.
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData);
// HIDP_STATUS_INVALID_PREPARSED_DATA for anything HidD_GetPreparsedData did not make.
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities);
