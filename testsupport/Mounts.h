#pragma once
// File systems mounted for a test while it lives: a disk that is really full, a folder that really
// cannot be written (not what a program simulates). Only a process that may mount has them; the
// tests that need them say so by the machine-limit rule (MachineLimits.h).

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// A mount on a folder, taken off (detached) at the end of its life.
class Mount {
public:
    Mount(const std::filesystem::path& folder, const char* source, const char* type, unsigned long flags,
          const char* data)
        : m_folder(folder), m_mounted(::mount(source, folder.c_str(), type, flags, data) == 0) {}
    ~Mount() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool mounted() const { return m_mounted; }
    // Mounts it again with `flags` (MS_REMOUNT added); false when refused or not mounted.
    bool remount(unsigned long flags) {
        return m_mounted && ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | flags, nullptr) == 0;
    }

private:
    std::filesystem::path m_folder;
    bool m_mounted;
};

// A small file system of its own on a folder, filled to the last byte.
class FullFileSystem {
public:
    explicit FullFileSystem(const std::filesystem::path& folder)
        : m_mount((std::filesystem::create_directories(folder), folder), "tmpfs", "tmpfs", 0, "size=256k") {
        if (!m_mount.mounted()) return;
        std::ofstream fill(folder / "fill", std::ios::binary);
        const std::string block(4096, '\0');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
        }
    }

    bool mounted() const { return m_mount.mounted(); }

private:
    Mount m_mount;
};

// A folder mounted read-only over itself.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder)
        : m_bind(folder, folder.c_str(), nullptr, MS_BIND, nullptr), m_readOnly(m_bind.remount(MS_BIND | MS_RDONLY)) {}

    bool readOnly() const { return m_readOnly; }

private:
    Mount m_bind;
    bool m_readOnly;
};

}  // namespace testsupport
