/*
 * Answers drive and volume queries from the device backend; with no backend there are no drives
 * and no volume names.
 */
#include "platform/desktop/Volumes.h"

#include <cwchar>

#include "platform/desktop/DeviceBackend.h"
#include "platform/kernel/LastError.h"

DWORD GetLogicalDrives() {
    auto backend = platform::desktop::deviceBackend();
    return backend ? backend->logicalDrives() : 0;
}

BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR mountPoint, LPWSTR volumeName, DWORD size) {
    if (!mountPoint || !volumeName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto backend = platform::desktop::deviceBackend();
    auto name = backend ? backend->volumeNameForMountPoint(mountPoint) : std::nullopt;
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size counts characters and has to leave room for the terminator: a name of 49 characters
    // needs 50. A short buffer is left untouched.
    if (size < name->size() + 1) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::wmemcpy(volumeName, name->c_str(), name->size() + 1);
    return TRUE;
}
