#pragma once
// Files written whole: settings, a clock offset, a simulator's saved state, a picture. The new
// content goes to a file of its own beside the old one, is flushed, and is renamed over the old
// one in one step, so a kill at any moment leaves the old file or the new one, never a cut one.
// Files that only grow (logs) append instead; they do not come here.
//
// Works on host paths, from any thread. Two writers of the same file each write a file of their
// own; the last rename wins whole.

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

}  // namespace platform::files
