#include "tool/ostrel/RunFolderHold.h"

#include <cerrno>
#include <cstring>


namespace {

// A folder that takes no file (no right to write, a full disk, a path too long for a file in
// it) is left unheld: the tool starts, says what it cannot write there and refuses Start, so
// nothing is shared even by a second copy.
bool takesNoFile(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT ||
           error == ENAMETOOLONG;
}

}  // namespace

RunFolderHold holdRunFolder() {
    const std::filesystem::path folder = std::filesystem::current_path();
    platform::files::LockFile::Refusal refusal;
    RunFolderHold hold;
    hold.lock = platform::files::LockFile::take(folder / "ostrel.lock", refusal);
    if (hold.lock || (!refusal.inUse && takesNoFile(refusal.error))) return hold;
    if (refusal.inUse) {
        hold.endWith = 2;
        hold.message = "ostrel: run folder " + folder.string() + " is in use by " + refusal.holderText() + "\n";
    } else {
        hold.endWith = 2;
        hold.message = "ostrel: cannot use the run folder " + folder.string() + ": ostrel.lock: " +
                       std::strerror(refusal.error) + "\n";
    }
    return hold;
}
