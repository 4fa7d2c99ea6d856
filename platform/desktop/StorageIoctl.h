#pragma once
// Storage requests on volume and disk handles, with the byte records the caller and the device
// exchange: the SCSI pass-through record (the caller places the sense and data areas behind it in
// the same buffer and names their offsets), the device number of a volume or disk, and the
// file-system requests that lock, unlock and dismount a volume or refresh a disk's layout.

#include <cstddef>

#include "platform/kernel/Devices.h"
#include "platform/kernel/WinTypes.h"

constexpr DWORD IOCTL_SCSI_PASS_THROUGH = 0x0004D004;
constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x002D1080;
constexpr DWORD IOCTL_DISK_UPDATE_PROPERTIES = 0x00070140;
constexpr DWORD FSCTL_LOCK_VOLUME = 0x00090018;
constexpr DWORD FSCTL_UNLOCK_VOLUME = 0x0009001C;
constexpr DWORD FSCTL_DISMOUNT_VOLUME = 0x00090020;

constexpr BYTE SCSI_IOCTL_DATA_OUT = 0;
constexpr BYTE SCSI_IOCTL_DATA_IN = 1;
constexpr BYTE SCSI_IOCTL_DATA_UNSPECIFIED = 2;

// Little-endian, 44 bytes: the 32-bit layout, whose offsets are 32-bit numbers.
struct SCSI_PASS_THROUGH {
    WORD Length;
    BYTE ScsiStatus;
    BYTE PathId;
    BYTE TargetId;
    BYTE Lun;
    BYTE CdbLength;
    BYTE SenseInfoLength;
    BYTE DataIn;
    BYTE Padding[3];
    DWORD DataTransferLength;
    DWORD TimeOutValue;
    DWORD DataBufferOffset;
    DWORD SenseInfoOffset;
    BYTE Cdb[16];
};
static_assert(sizeof(SCSI_PASS_THROUGH) == 44);
static_assert(offsetof(SCSI_PASS_THROUGH, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH, Cdb) == 28);

struct STORAGE_DEVICE_NUMBER {
    DWORD DeviceType;
    DWORD DeviceNumber;
    DWORD PartitionNumber;
};
static_assert(sizeof(STORAGE_DEVICE_NUMBER) == 12);

// Device types of STORAGE_DEVICE_NUMBER.
constexpr DWORD FILE_DEVICE_DISK = 7;
