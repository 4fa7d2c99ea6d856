#include "tool/ostrel/RunFolderHold.h"

RunFolderHold holdRunFolder() {
    const std::filesystem::path folder = std::filesystem::current_path();
    platform::files::LockFile::Refusal refusal;
    RunFolderHold hold;
    hold.lock = platform::files::LockFile::take(folder / "ostrel.lock", refusal);
    // A folder that takes no file is left unheld: the tool starts, says what it cannot write there
    // and refuses Start, so nothing is shared even by a second copy. A lock file that is there but
    // cannot be held is no such folder: the start ends with the reason.
    if (hold.lock || refusal.noFileTaken()) return hold;
    if (refusal.inUse) {
        hold.endWith = 2;
        hold.message = "ostrel: run folder " + folder.string() + " is in use by " + refusal.holderText() + "\n";
    } else {
        hold.endWith = 2;
        hold.message = "ostrel: cannot use the run folder " + folder.string() + ": ostrel.lock: " +
                       refusal.reason() + "\n";
    }
    return hold;
}
