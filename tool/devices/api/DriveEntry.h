#pragma once
// One data drive: as an "UPDATE" operation describes it in its profile section, or as a device's
// logical table lists it (only those entries fill the drive number and the size in bytes).

#include <string>

#include "platform/kernel/WinTypes.h"

namespace api {

struct DriveEntry {
    std::wstring file;
    std::wstring description;
    int type = 255;
    int tag = 0xF0;
    int sizeKb = 0;
    int flags = 0;
    int filePosition = -1;
    // Filled only for drives read from a device.
    BYTE driveNumber = 255;
    ULONGLONG sizeBytes = 0;
};

}  // namespace api
