/*
 * Answers the control requests made on an open volume or disk. Each call first turns the weak
 * device reference into a strong one, and a failure sets the last error and returns FALSE. SCSI
 * commands go through servePassThrough to the device, while the device number comes from the
 * values given at construction.
 */
#include "sim/usb/StorageFile.h"

#include <cstring>

#include "platform/desktop/StorageIoctl.h"
#include "platform/kernel/LastError.h"
#include "sim/usb/ScsiPassThrough.h"

namespace sim::usb {

StorageFile::StorageFile(std::weak_ptr<UpdaterDevice> device, Kind kind, DWORD diskNumber)
    : m_device(std::move(device)), m_kind(kind), m_diskNumber(diskNumber) {}

BOOL StorageFile::fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL StorageFile::ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                            DWORD* bytesReturned) {
    if (bytesReturned != nullptr) {
        *bytesReturned = 0;
    }
    // Held until the call returns, so the device outlives a command whose restart makes its owner
    // drop it.
    std::shared_ptr<UpdaterDevice> device = m_device.lock();
    if (!device) {
        return fail(ERROR_DEVICE_NOT_CONNECTED);
    }
    switch (code) {
        case IOCTL_SCSI_PASS_THROUGH: {
            // Asked before the record is looked at, so a request that fails here never reaches the
            // device's command handling.
            if (device->takePassThroughFailure()) {
                return fail(ERROR_GEN_FAILURE);
            }
            DWORD error = servePassThrough(in, inSize, out, outSize, *device);
            if (error != ERROR_SUCCESS) {
                return fail(error);
            }
            // The whole output size is reported, also when the device answered with a check
            // condition.
            if (bytesReturned != nullptr) {
                *bytesReturned = outSize;
            }
            return TRUE;
        }
        case IOCTL_STORAGE_GET_DEVICE_NUMBER: {
            if (out == nullptr || outSize < sizeof(STORAGE_DEVICE_NUMBER)) {
                return fail(ERROR_INSUFFICIENT_BUFFER);
            }
            // A volume reports partition 1 and a disk partition 0, which stands for the whole
            // disk.
            STORAGE_DEVICE_NUMBER number{FILE_DEVICE_DISK, m_diskNumber,
                                         m_kind == Kind::volume ? 1u : 0u};
            std::memcpy(out, &number, sizeof number);
            if (bytesReturned != nullptr) {
                *bytesReturned = sizeof number;
            }
            return TRUE;
        }
        case FSCTL_LOCK_VOLUME:
            // The system refuses a lock while another program holds files open on the volume.
            return device->takeLockRefusal() ? fail(ERROR_ACCESS_DENIED) : TRUE;
        case FSCTL_UNLOCK_VOLUME:
        case FSCTL_DISMOUNT_VOLUME:
        case IOCTL_DISK_UPDATE_PROPERTIES: return TRUE;
        default: return fail(ERROR_NOT_SUPPORTED);
    }
}

}  // namespace sim::usb
