#pragma once
// The names the host ports take in the run folder. A name is only ever replaced when it is a
// leftover of our own kind (a socket nobody listens on, a symbolic link); a live socket means
// another meter uses the folder, and any other kind of file is never touched.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace platform::desktop {

// Makes `path` free for a new socket: true when nothing is there or a dead socket was removed;
// false with `error` set otherwise.
bool claimSocketName(const std::filesystem::path& path, std::string& error);
// Makes `path` free for a new symbolic link: a leftover link is removed, never followed.
bool claimLinkName(const std::filesystem::path& path, std::string& error);

// The identity of a name as created, so that it is removed at exit only while it is still ours.
struct NameIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool valid = false;
};
NameIdentity identityOf(const std::filesystem::path& path);
void removeIfSame(const std::filesystem::path& path, const NameIdentity& identity);

}  // namespace platform::desktop
