#pragma once
// Layouts of the 16-byte command blocks that HID boot loaders ("ZOVA") and programming images
// ("PITC") take inside their command reports. Multi-byte fields are big-endian byte arrays, so
// the layouts have no padding and read the same on any host.

#include "platform/kernel/WinTypes.h"

namespace _QS_HID_CDB {

struct _CDBHIDCMD {
    BYTE command;
    BYTE reserved[15];
};

struct _CDBHIDINFO {
    BYTE command;
    BYTE infoPage;
    BYTE infoParam[4];
    BYTE reserved[10];
};

struct _CDBHIDDOWNLOAD {
    BYTE command;
    BYTE transferSize[4];
    BYTE reserved[11];
};

struct _CDBHIDREADWRITE {
    BYTE command;
    BYTE address[4];
    BYTE length[4];
    BYTE flags[4];
    BYTE reserved[3];
};

static_assert(sizeof(_CDBHIDCMD) == 16);
static_assert(sizeof(_CDBHIDINFO) == 16);
static_assert(sizeof(_CDBHIDDOWNLOAD) == 16);
static_assert(sizeof(_CDBHIDREADWRITE) == 16);

// Command codes of the boot loader (family 2) and of the programming image (family 3).
constexpr BYTE zovaInquiry = 0x01;
constexpr BYTE zovaDownloadFw = 0x02;
constexpr BYTE zovaRequestSense = 0x03;
constexpr BYTE zovaDeviceReset = 0x04;
constexpr BYTE zovaDevicePowerDown = 0x05;
constexpr BYTE pitcTestUnitReady = 0x10;
constexpr BYTE pitcRequestSense = 0x11;
constexpr BYTE pitcInquiry = 0x12;
constexpr BYTE pitcRead = 0x13;
constexpr BYTE pitcWrite = 0x14;

}  // namespace _QS_HID_CDB
