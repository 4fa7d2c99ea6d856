#pragma once
// Who holds a lock on a file: a live process of this machine that has the file open and is
// listed among the system's locks on it.

#include <filesystem>
#include <string>

namespace platform::files {

// The holder's process id, or "" when none can be named (the file is gone, the holder is another
// user's, or the system's list cannot be matched to it).
std::string lockHolderOf(const std::filesystem::path& path);

// The holder as a message names it: "process N", or "another process".
std::string holderText(const std::string& holder);

}  // namespace platform::files
