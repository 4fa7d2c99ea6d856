/*
 * Links a drive letter to a physical disk and, through it, to a USB device. The constructors
 * install compute functions that build on one another: the path gives the volume name, the owner's
 * drive map turns that name into a letter, and the letter opens the device whose disk number is
 * asked. GetDisk then looks for the disk with the same number in the refreshed disk class, and the
 * USB device, the id check and the friendly name all come from that disk. The drive map must
 * therefore be filled before a volume is built, or its letter stays empty and its disk number is
 * -1.
 */
#include "tool/devices/Volume.h"

#include <vector>

#include "platform/desktop/DeviceIoControls.h"
#include "platform/kernel/Kernel.h"
#include "tool/devices/DeviceError.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/SetupApiBinding.h"
#include "tool/devices/UsbHubMgr.h"
#include "tool/devices/VolumeDeviceClass.h"

namespace {

// IOCTL_STORAGE_GET_DEVICE_NUMBER on a path; -1 when it cannot be read.
std::int32_t deviceNumberOf(const std::wstring& path) {
    if (!SetupApiBinding::Instance().IsNtFamily()) throw DeviceError("disk numbers need the NT family");
    // Access 0 is enough to query the device, so this needs no right to read or write the disk.
    HANDLE file = CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    std::vector<BYTE> number(usbrecord::deviceNumberSize, 0);
    DWORD done = 0;
    const BOOL ok = DeviceIoControl(file, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, number.data(),
                                    static_cast<DWORD>(number.size()), &done, nullptr);
    CloseHandle(file);
    if (!ok || done == 0) return -1;
    std::int32_t value = 0;
    // The reply is a STORAGE_DEVICE_NUMBER: the device type takes bytes 0 to 3, the device number
    // bytes 4 to 7.
    std::memcpy(&value, number.data() + 4, 4);
    return value;
}

}  // namespace

Disk::Disk(DeviceClass* owner, DEVINST devInst, const std::wstring& devicePath) : Device(owner, devInst, devicePath) {
    driveNumber.Init(this, L"Physical Disk Number", L"");
    driveNumber.SetCompute([this] { return deviceNumberOf(path.Get()); });
    driveNumber.Get();
}

Volume::Volume(DeviceClass* owner, DEVINST devInst, const std::wstring& devicePath)
    : Device(owner, devInst, devicePath) {
    volumeName.Init(this, L"Volume Path", L"");
    logicalDrive.Init(this, L"Drive Letter", L"");
    friendlyName.Init(this, L"Friendly Name", L"");
    diskNumber.Init(this, L"Physical Disk Number", L"");
    volumeName.SetCompute([this] {
        std::wstring name;
        if (SetupApiBinding::Instance().IsNtFamily()) {
            // The Win32 call accepts a mount point only with a trailing backslash.
            Kernel32Binding::Instance().GetVolumeNameForMountPoint(path.Get() + L"\\", name);
        }
        return name;
    });
    logicalDrive.SetCompute([this] {
        const std::wstring name = volumeName.Get();
        auto* volumes = dynamic_cast<VolumeDeviceClass*>(m_owner);
        return name.empty() || !volumes ? std::wstring() : volumes->DriveOf(name);
    });
    friendlyName.SetCompute([this] {
        const auto disk = GetDisk();
        return disk ? disk->friendlyName.Get() : std::wstring();
    });
    diskNumber.SetCompute([this] {
        const std::wstring letter = logicalDrive.Get();
        // With the letter E: this opens \\.\E:, the volume itself and not its root directory.
        return letter.empty() ? -1 : deviceNumberOf(L"\\\\.\\" + letter);
    });
    diskNumber.Get();
    const std::wstring letter = logicalDrive.Get();
    // Manual reset and initially unset. Events of one name are shared, so whoever creates or opens
    // an event named by this letter gets the same object; without a letter the event is unnamed
    // and private to this volume.
    m_event.reset(CreateEventW(nullptr, TRUE, FALSE, letter.empty() ? nullptr : letter.c_str()));
}

Volume::~Volume() = default;

bool Volume::IsUsb() {
    const std::wstring upper = devicetext::upper(path.Get());
    return upper.find(L"REMOVABLEMEDIA") != std::wstring::npos || upper.find(L"USBSTOR") != std::wstring::npos;
}

std::shared_ptr<Disk> Volume::GetDisk() {
    {
        std::lock_guard lock(m_diskMutex);
        if (m_disk) return m_disk;
    }
    // Looked up without the lock: the refresh takes the disk class's locks and the ports'.
    std::shared_ptr<Disk> found = FindDisk();
    if (!found) return nullptr;
    // Two threads may both have looked: the first disk held stays.
    std::lock_guard lock(m_diskMutex);
    if (!m_disk) m_disk = std::move(found);
    return m_disk;
}

std::shared_ptr<Disk> Volume::FindDisk() {
    const std::int32_t number = diskNumber.Get();
    DeviceDirectory* directory = DeviceDirectory::Current();
    DeviceClass* disks = directory ? directory->ClassOfType(1) : nullptr;
    // Leaving on a negative number also keeps a volume without a number from matching a disk whose
    // own number could not be read, as both read as -1.
    if (number < 0 || !disks) return nullptr;
    for (const auto& device : disks->Refresh()) {
        auto disk = std::dynamic_pointer_cast<Disk>(device);
        if (disk && disk->driveNumber.Get() == number) return disk;
    }
    return nullptr;
}

Device* Volume::UsbDevice() {
    // The disk, held for the volume's life, owns its USB device.
    const auto disk = GetDisk();
    return disk ? disk->UsbDevice() : nullptr;
}

bool Volume::ValidateId() {
    const auto disk = GetDisk();
    return disk ? disk->ValidateId() : false;
}

int Volume::Compare(Device* other) {
    auto* volume = dynamic_cast<Volume*>(other);
    if (!volume) throw DeviceError("a volume compares only with volumes");
    const std::wstring mine = logicalDrive.Get();
    const std::wstring theirs = volume->logicalDrive.Get();
    // A volume without a letter sorts after those that have one; otherwise case is ignored, so e:
    // and E: compare as equal.
    if (mine.empty()) return 1;
    if (theirs.empty()) return -1;
    return devicetext::upper(mine).compare(devicetext::upper(theirs));
}

bool Volume::ReadAllProperties(bool eject) {
    volumeName.Get();
    logicalDrive.Get();
    Compare(this);
    return Device::ReadAllProperties(eject);
}
