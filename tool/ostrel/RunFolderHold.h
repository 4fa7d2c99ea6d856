#pragma once
// The run folder is used by one copy of the tool at a time: two would share its result ports,
// the world's pipe, the read-backs and the event log. The hold is a lock on "ostrel.lock" in the
// folder, as the meter holds its own run folder (LockFile).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/LockFile.h"

// How the start goes on after the hold was asked for.
struct RunFolderHold {
    // The hold; none where the folder takes no file at all, for its rights, its full disk or its
    // path's length (nothing could be shared there then, and the tool says at its start what it
    // cannot write).
    std::unique_ptr<platform::files::LockFile> lock;
    // The program's exit status when it must end here, with `message` for standard error.
    std::optional<int> endWith;
    std::string message;
};

// Holds the run folder (the current directory), once the settings file is held: a copy that
// holds the folder then uses other settings, and this one ends with status 2.
RunFolderHold holdRunFolder();
