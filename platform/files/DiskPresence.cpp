/*
 * Remembers the disk's folder by device and inode number, because the path alone cannot tell a
 * folder from another one put in its place.
 */
#include "platform/files/DiskPresence.h"

#include <sys/stat.h>

namespace platform::files {

DiskPresence::DiskPresence(std::filesystem::path diskFolder) : m_folder(std::move(diskFolder)) {
    struct stat info {};
    if (::stat(m_folder.c_str(), &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
}

DWORD DiskPresence::check(int fd) const {
    if (m_folder.empty()) {
        return ERROR_SUCCESS;
    }
    struct stat folder {};
    if (::stat(m_folder.c_str(), &folder) != 0 || folder.st_dev != m_device ||
        folder.st_ino != m_inode) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    struct stat file {};
    // An open descriptor outlives its file's last name, so only the link count shows the deletion.
    if (::fstat(fd, &file) == 0 && file.st_nlink == 0) {
        return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_SUCCESS;
}

}  // namespace platform::files
