#pragma once
// A storage volume with its drive letter, and the physical disk that links it to its USB device.
// Volumes hang under the volume manager, not under their USB device: only the disk number leads
// from a volume to its disk, and from there to the USB device.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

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

    // The largest data stage a command may carry, and the frame around it.
    static constexpr UINT maxTransfer = 65536;
    static constexpr UINT frameHeader = 70;
    static constexpr UINT senseOffset = 52;
    static constexpr DWORD retries = 10;
    static constexpr DWORD retrySleep = 100;

    DWORD SendCommand(api::QsApi& command, BYTE* scsiStatus = nullptr) override;
    DWORD ResetChip() override;
    DWORD ResetToRecovery() override;
    // Erases the updater's own drive (tag 0x50) and resets the chip; 1168 without such a drive.
    DWORD OldResetToRecovery() override;

    // Sends one command on an opened volume. A check condition is not an error: the caller reads
    // the status and sense data from the command. A request that fails outright leaves the
    // command with status 0x22 and sense reading as vendor EXIT with information 0xFFFFFFFF.
    DWORD PassThrough(HANDLE handle, api::QsApi& command, BYTE* status, NotifyStruct& record);

    // Opens the volume (true) or its physical drive (false) for raw access and locks it; the
    // invalid handle when it cannot be opened or stays refused.
    HANDLE OpenForRawAccess(bool volume);
    DWORD Unlock(HANDLE handle, bool close);
    DWORD Dismount(HANDLE handle);
    DWORD UpdateDiskProperties(HANDLE handle);

    // Whole logical drives through the sector commands, in chunks of up to 64 KiB.
    DWORD WriteDrive(HANDLE handle, BYTE drive, const BYTE* data, std::size_t size,
                     const NotifyFunctor& progress);
    DWORD ReadDrive(HANDLE handle, BYTE drive, std::vector<BYTE>& data, std::size_t size,
                    const NotifyFunctor& progress);

    // Waits for the volume's event while serving the thread's window messages.
    DWORD WaitForEvent();

    // The disk with this volume's disk number, looked up in the disk class's refreshed list on
    // the first call that finds one and held from then on; null without one. A volume lives no
    // longer than its device's mount, so its disk stays the same: the volume keeps it (and the USB
    // device above it) for its whole life, whatever later refreshes of the disk class drop.
    // Holding it also keeps a volume of a departed device from taking the disk that a new device
    // got under the same number. Any thread.
    std::shared_ptr<Disk> GetDisk();
    std::int32_t GetDiskNumber() { return diskNumber.Get(); }

    property::ComputedString volumeName;
    property::ComputedString logicalDrive;
    property::ComputedInt32 diskNumber{-1};

protected:
    platform::UniqueHandle<> m_event;
    // Set once, by the first lookup that finds it; read by any thread that asks the volume for
    // its USB device.
    std::mutex m_diskMutex;
    std::shared_ptr<Disk> m_disk;

private:
    // The disk whose drive number is this volume's disk number, in a fresh disk list.
    std::shared_ptr<Disk> FindDisk();
    // The status and sense a request reads as when the driver fails it or leaves them unset.
    void PresetStatusAndSense();
    // The frame of one command in the pass-through buffer.
    void BuildFrame(api::QsApi& command);
    // One file-system request, repeated while it is refused.
    DWORD Retried(HANDLE handle, DWORD code);
    // The drive's sector size through the pass-through; 0 (and the error) when it cannot be had.
    DWORD SectorSize(HANDLE handle, BYTE drive, NotifyStruct& record, DWORD& error);

    // The frame, the largest data stage and one spare byte, shared by the volume's commands.
    std::vector<BYTE> m_buffer = std::vector<BYTE>(frameHeader + maxTransfer + 1);
};
