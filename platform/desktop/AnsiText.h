#pragma once
// Wide text to and from the tool's narrow text: its settings, profile files, command lists, event
// log and standard output. The system's "ANSI" code page is UTF-8 on this platform, where names
// are bytes: a byte that is no UTF-8 stays that byte (Utf8.h, fromUtf8Bytes), so a file read and
// written again, or a name read from a file and looked up on disk, keeps its bytes.

#include <string>
#include <string_view>

namespace platform::desktop {

std::wstring ansiToWide(std::string_view text);
std::string wideToAnsi(std::wstring_view text);

// Text an older program wrote in Windows-1252, as ansiToWide read it: the bytes it kept (no UTF-8)
// read in that code page. Text without such bytes comes back as it is.
std::wstring keptBytesAsWindows1252(std::wstring_view text);

}  // namespace platform::desktop
