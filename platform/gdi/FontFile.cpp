/*
 * Maps a regular file read-only and lets the mapping move from one object to another, so that a
 * single owner unmaps it; a failure at any step leaves the null pointer and zero size that empty()
 * reports.
 */
#include "platform/gdi/FontFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform::gdi {

FontFile::FontFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    // mmap rejects a length of zero, so an empty file has to stop here.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            m_data = static_cast<const std::uint8_t*>(mapped);
            m_size = size;
        }
    }
    // The mapping stays valid without the descriptor.
    ::close(fd);
}

FontFile::FontFile(FontFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

FontFile& FontFile::operator=(FontFile&& other) noexcept {
    // Without this check a self-move would unmap the object's own bytes and leave it empty.
    if (this != &other) {
        unmap();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

FontFile::~FontFile() {
    unmap();
}

void FontFile::unmap() {
    if (m_data != nullptr)
        ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
}

}  // namespace platform::gdi
