#pragma once
// Wide text to and from the system's "ANSI" code page (the kernel's CP_ACP), for files that hold
// single-byte text: profile files, command lists, the event log.

#include <string>
#include <string_view>

namespace platform::desktop {

std::wstring ansiToWide(std::string_view text);
// Characters the code page lacks become "?".
std::string wideToAnsi(std::wstring_view text);

}  // namespace platform::desktop
