#pragma once
// The run folder of one meter: created when missing, and held by one program at a time. The hold
// is an exclusive lock on "veltrix.lock" in the folder, which names the holding process; the
// kernel drops the lock when the process ends, however it ends, so a crash leaves no stale hold.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files/LockFile.h"

namespace board {

class RunFolder {
public:
    // Opens and holds the folder; null with `error` set ("run folder DIR is in use by process N",
    // "cannot use run folder DIR: reason") when it cannot.
    static std::unique_ptr<RunFolder> open(const std::filesystem::path& path, std::string& error);
    // Releases the hold and removes the lock file.
    ~RunFolder() = default;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    static constexpr const char* lockFileName = "veltrix.lock";

private:
    RunFolder(std::filesystem::path path, std::unique_ptr<platform::files::LockFile> lock)
        : m_path(std::move(path)), m_lock(std::move(lock)) {}

    std::filesystem::path m_path;
    std::unique_ptr<platform::files::LockFile> m_lock;
};

}  // namespace board
