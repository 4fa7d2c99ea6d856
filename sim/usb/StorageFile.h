#pragma once
// An open volume or disk of an updater: the handle behind "\\?\...RemovableMedia...", "\\.\E:",
// a disk's interface path and "\\.\PhysicalDriveN". It answers the storage requests: the SCSI
// pass-through (to the updater), the device number, and the lock, unlock, dismount and
// update-properties requests. Once the device has left the bus every request fails with 1167, as
// on a real system; the file holds the device weakly, so the world decides when it is gone.

#include <memory>

#include "platform/kernel/Devices.h"
#include "sim/usb/UpdaterDevice.h"

namespace sim::usb {

class StorageFile : public platform::kernel::OpenFile {
public:
    enum class Kind { volume, disk };

    StorageFile(std::weak_ptr<UpdaterDevice> device, Kind kind, DWORD diskNumber);

    BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   DWORD* bytesReturned) override;

private:
    BOOL fail(DWORD error);

    std::weak_ptr<UpdaterDevice> m_device;
    Kind m_kind;
    DWORD m_diskNumber;
};

}  // namespace sim::usb
