#pragma once
// A small file system of its own on a folder, filled to the last byte, while it lives: a disk that
// is really full, not one a program simulates. Only a process that may mount has one; the tests
// that need it skip elsewhere.

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class FullFileSystem {
public:
    explicit FullFileSystem(const std::filesystem::path& folder) : m_folder(folder) {
        std::filesystem::create_directories(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) return;
        m_mounted = true;
        std::ofstream fill(folder / "fill", std::ios::binary);
        const std::string block(4096, '\0');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
        }
    }
    ~FullFileSystem() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool mounted() const { return m_mounted; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

}  // namespace testsupport
