#pragma once
// Files written whole in one call, on the transaction of WholeFileTransaction: a kill at any
// moment leaves the old file or the new one, never a cut one. For callers that name the file in
// their own messages, the error is the reason alone ("No space left on device"); the
// transaction's failure says the step and the path as well. Files that only grow (logs) append
// instead; they do not come here. Such a small file is read back whole, and only when it is one:
// whatever a user left under its name (a folder, a pipe that would block the reader for ever, a
// link that leads nowhere, a file far larger than any the program writes) is refused with the
// reason.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform::files {

// Fills the new file; false when the content could not be made (the old file then stays).
using WholeFileWriter = std::function<bool(std::FILE*)>;

// Replaces `path` with what `write` puts down; false with the reason in `error` (the old file, if
// any, stays as it was, and nothing is left beside it).
bool replaceFileWhole(const std::filesystem::path& path, const WholeFileWriter& write,
                      std::string* error = nullptr);
bool replaceFileWhole(const std::filesystem::path& path, std::string_view bytes,
                      std::string* error = nullptr);

// Whether `path` could be replaced so (its folder takes new files and the path is no folder);
// false with the reason in `error`. Leaves nothing behind.
bool canReplaceFileWhole(const std::filesystem::path& path, std::string* error = nullptr);

// What reading a small kept file found.
struct SmallFileRead {
    enum class Outcome {
        missing,     // nothing by that name
        read,        // `content` is the whole file
        unreadable,  // `reason` says why: "Is a directory", "not a regular file", "a link that
                     // leads nowhere" or the system's reason
        tooLarge,    // `size` is more than the reader takes
    };
    Outcome outcome = Outcome::missing;
    std::string content;
    std::string reason;
    std::uintmax_t size = 0;
};

// Reads `path` whole when it is a regular file (or a link to one) of at most `maxBytes` bytes.
// Never blocks on a pipe or a device.
SmallFileRead readSmallFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace platform::files
