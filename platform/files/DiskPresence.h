#pragma once
// Whether an open file is still on the removable disk it was opened on. A disk is a host folder;
// the folder going away (deleted, or unmounted so that another folder shows at its place) is the
// card pulled out of its slot, and a file whose name was removed behind the program's back has no
// place on the disk any more. Either way the host descriptor would go on taking bytes that no one
// can ever read, where the instrument's file calls fail. Files outside every disk are always
// present. Asked by the open file before each of its operations, on the thread that makes it.

#include <sys/types.h>

#include <filesystem>

#include "platform/kernel/WinTypes.h"

namespace platform::files {

class DiskPresence {
public:
    // A file on no disk.
    DiskPresence() = default;
    // A file on the disk whose folder is `diskFolder`, as that folder is now.
    explicit DiskPresence(std::filesystem::path diskFolder);

    // ERROR_SUCCESS while the file `fd` is on its disk; ERROR_DEVICE_NOT_CONNECTED when the disk
    // went, ERROR_FILE_NOT_FOUND when the file was deleted.
    DWORD check(int fd) const;

private:
    std::filesystem::path m_folder;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

}  // namespace platform::files
