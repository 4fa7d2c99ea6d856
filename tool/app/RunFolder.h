#pragma once
// The tool's run folder: its current directory, each copy's own. What the tool writes as it runs
// goes there (the event log, a panel's read-back of its chip), never into the program folder,
// which copies of the tool may share and which may be read-only.

#include <string>

namespace ostrel {

// The run folder, whatever the length of its path; empty when the current directory is gone.
std::wstring runFolder();
// The run folder + "\" + name.
std::wstring runFolderPath(const std::wstring& name);

}  // namespace ostrel
