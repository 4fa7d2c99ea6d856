#pragma once
// A storage volume with its drive letter, and the physical disk that links it to its USB device.
// Volumes hang under the volume manager, not under their USB device: only the disk number leads
// from a volume to its disk, and from there to the USB device.

#include <cstdint>

#include "platform/kernel/UniqueHandle.h"
#include "tool/devices/Device.h"

class Disk : public Device {
public:
    // Reads the drive number at once.
    Disk(DeviceClass* owner, DEVINST devInst, const std::wstring& path);

    property::ComputedInt32 driveNumber{-1};
};

class Volume : public Device {
public:
    // Reads the disk number at once and creates the event named by the drive letter.
    Volume(DeviceClass* owner, DEVINST devInst, const std::wstring& path);
    ~Volume() override;

    bool IsUsb() override;
    bool ValidateId() override;
    Device* UsbDevice() override;
    // Throws DeviceError when the other device is not a volume.
    int Compare(Device* other) override;
    bool ReadAllProperties(bool eject) override;

    // The disk with this volume's disk number, looked up again on each call in the disk class's
    // refreshed list (a refresh may replace the disk objects); null without one.
    Disk* GetDisk();
    std::int32_t GetDiskNumber() { return diskNumber.Get(); }

    property::ComputedString volumeName;
    property::ComputedString logicalDrive;
    property::ComputedInt32 diskNumber{-1};

protected:
    platform::UniqueHandle<> m_event;
};
