#pragma once
// Dynamic libraries. LoadLibraryW("X.dll") loads the shared object "libX.so" from the folder of the
// program's own executable, always by that absolute path and never through a search path, so a
// library cannot be planted elsewhere. A name with a folder in it is refused. A library that is
// missing gives NULL (GetLastError() == ERROR_MOD_NOT_FOUND) and prints nothing. When the library
// exports a string table (StringTableExport.h), its texts become the module's string resources
// (LoadStringW, Resources.h).

#include <filesystem>
#include <optional>

#include "platform/kernel/WinTypes.h"

using FARPROC = LONG_PTR (*)();

HMODULE LoadLibraryW(LPCWSTR fileName);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// NULL gives the program's own module (its instance handle); a name gives a library loaded by
// LoadLibraryW under that name, or NULL.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

namespace platform::kernel {

// The folder libraries are loaded from: the executable's own folder unless a ModuleFolderScope
// says otherwise.
std::filesystem::path moduleFolder();

// Where a library named as on the device ("X.dll") is looked for: "libX.so" in the module folder;
// nothing for a name that names no library.
std::optional<std::filesystem::path> libraryPath(LPCWSTR fileName);

// Loads libraries from another folder for the life of the scope (tests: a folder with or without
// a library).
class ModuleFolderScope {
public:
    explicit ModuleFolderScope(std::filesystem::path folder);
    ~ModuleFolderScope();
    ModuleFolderScope(const ModuleFolderScope&) = delete;
    ModuleFolderScope& operator=(const ModuleFolderScope&) = delete;

private:
    std::filesystem::path m_previous;
};

}  // namespace platform::kernel
