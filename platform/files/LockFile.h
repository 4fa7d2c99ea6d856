#pragma once
// The hold of one process on a folder: an exclusive lock on a lock file in it, which names the
// holding process. The kernel drops the lock when the process ends, however it ends, so a crash
// never leaves the folder blocked. The meter holds its run folder so, and so does the tool.
//
// A lock file this user may not write (another user's, one copied read-only, an immutable one)
// holds the folder all the same: a read-only open takes the same lock, though it cannot write
// the holder's number in. The holder is named as the system's locks show it, never by the number
// in the file, which may be a process long gone. Whatever else lies in
// the file's place (a link, to a file or to nothing, a folder, a pipe) is refused, named, and left
// as it is: nothing is made or written through a link.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files/HeldFile.h"
#include "platform/files/LockHolder.h"

namespace platform::files {

class LockFile {
public:
    // Why the file could not be taken.
    struct Refusal {
        // Another holder has it: the process that holds it ("" when it cannot be found).
        bool inUse = false;
        std::string holder;
        // Else the errno value of what failed,
        int error = 0;
        // what lies in the file's place when that is neither a file nor a folder ("a link", "a
        // link that leads nowhere", "not a regular file"; empty otherwise),
        std::string object;
        // and whether anything lies under the file's name (else the folder took no new file).
        bool present = false;

        // The folder takes no file at all (no right to write, a full disk, a path too long for a
        // file in it), and nothing lies under the name.
        bool noFileTaken() const;
        // Who holds it, as a message names it: "process N", or "another process".
        std::string holderText() const { return platform::files::holderText(holder); }
        // Why it could not be used: what lies there, or the system's words for the error.
        std::string reason() const;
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
