#pragma once
// Logical drives and volume names, answered by the device backend.

#include "platform/kernel/WinTypes.h"

constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

// Bit 0 is drive A; 0 without a backend.
DWORD GetLogicalDrives();
// The volume name ("\\?\Volume{...}\") of a mount point ("E:\", or a volume's device path
// followed by "\"), into a buffer of `size` characters (260 suffices).
BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR mountPoint, LPWSTR volumeName, DWORD size);
