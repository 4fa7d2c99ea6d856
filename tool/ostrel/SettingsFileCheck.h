#pragma once
// The settings file the tool is given, looked at by the program before the tool reads it. A
// folder is refused: nothing could be read from it or kept in it; so is anything else that is no
// regular file, nor a link to one (a named pipe would hold the start for ever, a device would
// swallow the settings). A file kept as a link stays one: the tool writes the file it links to.
// A file that is no settings file
// (it holds bytes no text holds, as a file overwritten by random bytes does) is moved aside under
// a name that says so and the tool starts with fresh settings, saying so: the tool's next write
// would otherwise overwrite the user's file without a word.

#include <filesystem>
#include <string>

// False with the reason when the path cannot be the settings file.
bool settingsFileUsable(const std::filesystem::path& file, std::string& error);

// Moves a damaged settings file aside; what to tell the user, or empty when the file is sound or
// absent.
std::string setDamagedSettingsAside(const std::filesystem::path& file);

// What a copy that gave way to the one using `file` says on standard error.
std::string gaveWayMessage(const std::filesystem::path& file);
