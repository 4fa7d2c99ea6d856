#pragma once
// The classes of USB volumes (driven by drive letters, since the system announces volumes by
// drive-letter masks) and of USB disks (brought up to date on demand by an incremental refresh).

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tool/devices/DeviceClass.h"

class Volume;

class VolumeDeviceClass : public DeviceClass {
public:
    VolumeDeviceClass();
    ~VolumeDeviceClass() override;

    Device* CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) override;
    DeviceList Refresh() override;
    // Both take one drive letter, as the device manager passes it.
    NotifyStruct AddDevice(const std::wstring& letter) override;
    NotifyStruct RemoveDevice(const std::wstring& letter) override;
    std::wstring GetClassName() const override { return L"VolumeDeviceClass"; }

    // Rebuilds the map of volume names to drive texts ("E:") from the drives present now;
    // returns its size.
    std::size_t BuildDriveMap();
    // Drops the entries of a drive letter that went.
    void ForgetDrive(const std::wstring& letter);
    // The drive text of a volume name, or empty.
    std::wstring DriveOf(const std::wstring& volumeName);

private:
    // Builds the volume of the drive letter from a fresh enumeration into the list; null when
    // none has it.
    std::shared_ptr<Volume> BuildVolumeOf(const std::wstring& letter);

    // Guards the drive map: it is written by the manager thread and by any thread that runs a
    // volume search, and read by the volumes.
    std::mutex m_driveMapMutex;
    std::map<std::wstring, std::wstring> m_driveMap;
};

// A volume holds its disk (Volume::GetDisk): a refresh that no longer finds a disk lets go of the
// list's reference, and the disk goes with its last volume.
class DiskDeviceClass : public DeviceClass {
public:
    DiskDeviceClass();
    Device* CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) override;
    std::wstring GetClassName() const override { return L"DiskDeviceClass"; }
};
