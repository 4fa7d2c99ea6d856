#pragma once
// Where the display finds its script document and how it reads it: gui.json in the program's own
// folder, read whole. The program names its folder with a device path ("\Veltrix"), so the
// module file name has backslashes to cut at.

#include <string>
#include <vector>

namespace Ui {

// The module file name of the program up to and including its last backslash; empty without one.
std::wstring executableDirectory();

// The bytes of executableDirectory() + "gui.json". A file that cannot be opened or read is a
// fatal check.
std::vector<char> readScriptDocumentFile();

}  // namespace Ui
