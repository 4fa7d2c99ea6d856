/*
 * Keeps the list of USB volumes, found by drive letter, and the map from volume names to letters
 * on which it rests. Refresh rebuilds the map and passes each letter to AddDevice, which takes a
 * volume already listed or has BuildVolumeOf enumerate the interfaces for it; RemoveDevice undoes
 * this for one letter. New volumes read their letter from the map through DriveOf, so it must be
 * current before one is built. The disk class at the end supplies the disks that volumes look up
 * by number.
 */
#include "tool/devices/VolumeDeviceClass.h"

#include <algorithm>
#include <iterator>

#include "platform/desktop/DeviceGuids.h"
#include "platform/desktop/Volumes.h"
#include "platform/kernel/Format.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/SetupApiBinding.h"
#include "tool/devices/UsbHubMgr.h"
#include "tool/devices/Volume.h"

namespace {

bool containsNoCase(const std::wstring& text, const std::wstring& part) {
    // An empty part matches nothing, although a plain search would find it everywhere; without
    // this an empty letter would pick the first volume. E matches both E: and e:.
    return !part.empty() && devicetext::upper(text).find(devicetext::upper(part)) != std::wstring::npos;
}

}  // namespace

VolumeDeviceClass::VolumeDeviceClass() : DeviceClass(&GUID_DEVINTERFACE_VOLUME, &GUID_DEVCLASS_VOLUME, L"STORAGE", 2) {
    BuildDriveMap();
}

VolumeDeviceClass::~VolumeDeviceClass() {
    std::lock_guard lock(m_driveMapMutex);
    m_driveMap.clear();
}

std::size_t VolumeDeviceClass::BuildDriveMap() {
    if (!SetupApiBinding::Instance().IsNtFamily()) {
        std::lock_guard lock(m_driveMapMutex);
        return m_driveMap.size();
    }
    // The map is rebuilt from the drives present now. An entry of a volume that went would keep
    // pointing at its old letter, which the system gives to the next device: a search for that
    // letter could then take the departed device's volume, coming back under another letter,
    // for the new device's.
    std::map<std::wstring, std::wstring> present;
    DWORD drives = GetLogicalDrives();
    // Bit 0 stands for A, bit 1 for B and so on: a mask of 0x14 visits C and E, and the loop ends
    // once no bits are left.
    for (wchar_t letter = L'A'; drives != 0; ++letter, drives >>= 1) {
        if (!(drives & 1)) continue;
        const std::wstring mountPoint = platform::kernel::formatW(L"%lc:\\", letter);
        std::wstring name;
        if (Kernel32Binding::Instance().GetVolumeNameForMountPoint(mountPoint, name)) {
            present[name] = mountPoint.substr(0, 2);
        }
    }
    // Locked only for the swap, so DriveOf does not wait for the system calls above and sees
    // either the old map or the new one, never a half-filled one.
    std::lock_guard lock(m_driveMapMutex);
    m_driveMap.swap(present);
    return m_driveMap.size();
}

void VolumeDeviceClass::ForgetDrive(const std::wstring& letter) {
    std::lock_guard lock(m_driveMapMutex);
    std::erase_if(m_driveMap, [&](const auto& entry) { return containsNoCase(entry.second, letter); });
}

std::wstring VolumeDeviceClass::DriveOf(const std::wstring& volumeName) {
    std::lock_guard lock(m_driveMapMutex);
    auto it = m_driveMap.find(volumeName);
    return it == m_driveMap.end() ? std::wstring() : it->second;
}

Device* VolumeDeviceClass::CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) {
    auto device = Build<Volume>(data, path);
    if (!device) return nullptr;
    try {
        // IsUsb only looks at the path and comes first; ValidateId may refresh the whole disk
        // class to find the disk. Without configured ids every USB volume is accepted. A rejected
        // volume, or one whose check throws, is destroyed here; an accepted one passes to the
        // caller, who owns it.
        if (device->IsUsb() && (m_usbIds.Empty() || device->ValidateId())) return device.release();
    } catch (const std::exception&) {
    }
    return nullptr;
}

VolumeDeviceClass::NotifyStruct VolumeDeviceClass::AddDevice(const std::wstring& letter) {
    NotifyStruct record;
    // A name that begins with a backslash is a device path, not a drive letter, and gives an empty
    // record.
    if (!letter.empty() && letter[0] == L'\\') return record;
    std::shared_ptr<Volume> found;
    for (const auto& device : Snapshot()) {
        auto volume = std::static_pointer_cast<Volume>(device);
        if (containsNoCase(volume->logicalDrive.Get(), letter)) {
            found = std::move(volume);
            break;
        }
    }
    if (!found) found = BuildVolumeOf(letter);
    if (found) {
        // Without a USB device the record stays empty, though the volume remains in the list and a
        // later call can find it there.
        Device* usb = found->UsbDevice();
        if (usb) {
            record.device = found;
            record.type = GetDeviceType();
            const usbids::UsbId id = GetVidPid();
            record.hubIndex = found->GetHubIndexByVidPid(id.vendorId, id.productId);
            record.hub = usb->hub.Get();
            AttachToHubPort(record.hub, record.hubIndex);
        }
        if (found->description.Get().empty()) record.device = nullptr;
    }
    return record;
}

std::shared_ptr<Volume> VolumeDeviceClass::BuildVolumeOf(const std::wstring& letter) {
    // Must come before the enumeration: both the filter below and the constructor of a new volume
    // ask the map for the letter.
    BuildDriveMap();
    std::lock_guard enumeration(m_enumerationMutex);
    Open();
    for (DWORD index = 0;; ++index) {
        std::wstring path;
        SP_DEVINFO_DATA data{};
        if (EnumInterface(index, path, data) != 0) break;
        // Only the volume of that letter is built: building one looks for its disk.
        std::wstring volumeName;
        // Skips only when the name could be read and the map gives it another letter or none. If
        // the name cannot be read the volume is built after all, and its own letter decides below.
        if (SetupApiBinding::Instance().IsNtFamily() &&
            Kernel32Binding::Instance().GetVolumeNameForMountPoint(Device::NormalizePath(path) + L"\\", volumeName) &&
            !containsNoCase(DriveOf(volumeName), letter)) {
            continue;
        }
        std::shared_ptr<Volume> volume(static_cast<Volume*>(CreateDevice(data, path)));
        if (volume && containsNoCase(volume->logicalDrive.Get(), letter)) {
            // Taken only for the insertion: building a volume can lead into the disk class and
            // should not hold up readers of the list.
            std::lock_guard lock(m_mutex);
            m_devices.push_back(volume);
            return volume;
        }
    }
    return nullptr;
}

VolumeDeviceClass::NotifyStruct VolumeDeviceClass::RemoveDevice(const std::wstring& letter) {
    NotifyStruct record;
    if (!letter.empty() && letter[0] == L'\\') return record;
    ForgetDrive(letter);
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
            auto* volume = static_cast<Volume*>(it->get());
            if (!volume->IsUsb() || !containsNoCase(volume->logicalDrive.Get(), letter)) continue;
            // The record shares ownership before the erase, so the volume outlives its place in
            // the list and can be discarded after the lock is released.
            record.device = *it;
            record.type = GetDeviceType();
            record.hubIndex = volume->hubIndex.Get();
            record.hub = volume->hub.Get();
            DetachFromHubPort(record.hub, record.hubIndex, volume);
            m_devices.erase(it);
            break;
        }
    }
    if (record.device) Discard(record.device);
    return record;
}

DeviceList VolumeDeviceClass::Refresh() {
    BuildDriveMap();
    std::vector<std::wstring> drives;
    {
        std::lock_guard lock(m_driveMapMutex);
        // The letters are copied out first because AddDevice may rebuild the map through
        // BuildVolumeOf, which takes this mutex again and would swap the map under a running loop.
        for (auto& [name, drive] : m_driveMap) drives.push_back(drive.substr(0, 1));
    }
    for (const auto& drive : drives) AddDevice(drive);
    return Devices();
}

// Type 1 is the number under which Volume::FindDisk asks the directory for this class.
DiskDeviceClass::DiskDeviceClass() : DeviceClass(&GUID_DEVINTERFACE_DISK, &GUID_DEVCLASS_DISKDRIVE, L"", 1) {}

Device* DiskDeviceClass::CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) {
    auto device = Build<Disk>(data, path);
    if (!device) return nullptr;
    try {
        // The same rule as for volumes, so a volume can only find a disk that is on USB and passes
        // the id check; for any other its lookup returns null.
        if (device->IsUsb() && (m_usbIds.Empty() || device->ValidateId())) return device.release();
    } catch (const std::exception&) {
    }
    return nullptr;
}

