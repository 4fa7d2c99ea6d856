/*
 * Measures the file a read is about to replace; a missing file or a directory counts as 0.
 */
#include "tool/devices/ReadBackRoom.h"

#include "platform/files/FileApi.h"

ReadBackRoom ReadBackRoom::Of(const std::wstring& fileName, unsigned long long bytes) {
    ReadBackRoom room{bytes, 0};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // The high half is widened before the shift: high 1 and low 5 give 4294967301.
    if (GetFileAttributesExW(fileName.c_str(), GetFileExInfoStandard, &data) &&
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        room.earlier = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return room;
}
