#pragma once
// Where the profiles are: beside the executable; names taken from player.ini become paths below
// the profiles folder, and they must stay there.

#include <string>

namespace ostrel {

// The tool's executable as the system names it, whatever the length of its path (the profiles
// folder is beside it).
std::wstring executablePath();

// True for a relative name without "." or ".." parts: no leading separator, no drive and no
// parent reference, so that appending it to a folder stays inside that folder.
bool staysInside(const std::wstring& name);

// The folder part of a path, with its final separator ("\" or "/").
std::wstring folderOf(const std::wstring& path);

// A path as the user finds it on this machine, for the texts that name one: its host path (the
// path itself when it has none). The tool joins its paths with "\" below a program folder that
// the system names with "/"; a text never shows that mix.
std::wstring shownPath(const std::wstring& path);

}  // namespace ostrel
