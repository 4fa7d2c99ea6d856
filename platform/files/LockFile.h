#pragma once
// The hold of one process on a folder: an exclusive lock on a lock file in it, which names the
// holding process. The kernel drops the lock when the process ends, however it ends, so a crash
// never leaves the folder blocked. The meter holds its run folder so, and so does the tool.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files/HeldFile.h"

namespace platform::files {

class LockFile {
public:
    // Why the file could not be taken.
    struct Refusal {
        // Another holder has it: the process it names ("" while it has not written itself in yet).
        bool inUse = false;
        std::string holder;
        // Else the errno value of what failed.
        int error = 0;

        // Who holds it, as a message names it: "process N", or "another process".
        std::string holderText() const { return holder.empty() ? "another process" : "process " + holder; }
    };

    // Takes and holds the file `path` (made when missing); null with the refusal when it cannot.
    // A second take in the same process is refused as another process's would be.
    static std::unique_ptr<LockFile> take(const std::filesystem::path& path, Refusal& refusal);
    // Removes the file while still holding it, so that no one takes a file about to be let go,
    // then lets go.
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

private:
    LockFile(std::filesystem::path path, HeldFile file) : m_path(std::move(path)), m_file(std::move(file)) {}

    std::filesystem::path m_path;
    HeldFile m_file;
};

}  // namespace platform::files
