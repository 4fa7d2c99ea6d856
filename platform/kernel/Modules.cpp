/*
 * Implements the Win32 module calls on top of the registry. A library name becomes a shared object
 * name, is joined to the module folder, and the resulting path is what the registry loads or looks
 * up. The folder is the executable's unless a scope object overrides it for the whole process,
 * which is why the override has its own mutex. The calls set the last error only when they fail.
 */
#include "platform/kernel/Modules.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/kernel/LastError.h"
#include "platform/kernel/ModuleRegistry.h"
#include "platform/kernel/Utf8.h"

namespace platform::kernel {

namespace {

std::mutex& folderLock() {
    static std::mutex lock;
    return lock;
}

// Empty: the executable's folder.
std::filesystem::path& folderOverride() {
    static std::filesystem::path folder;
    return folder;
}

// "X.dll" (or "X") to "libX.so"; nothing for a name that is empty or names a folder.
std::optional<std::string> sharedObjectName(std::wstring_view name) {
    if (name.empty() || name.find_first_of(L"/\\:") != std::wstring_view::npos) {
        return std::nullopt;
    }
    constexpr std::wstring_view extension = L".dll";
    // Only a name longer than the extension loses it, so "Text.DLL" gives "libText.so" while
    // ".dll" alone gives "lib.dll.so". The comparison folds ASCII capitals only.
    if (name.size() > extension.size()) {
        auto tail = name.substr(name.size() - extension.size());
        bool isDll = true;
        for (std::size_t i = 0; i < extension.size(); ++i) {
            wchar_t c = tail[i];
            isDll = isDll && (c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c) == extension[i];
        }
        if (isDll) {
            name.remove_suffix(extension.size());
        }
    }
    // Tested after the suffix is gone, since "..dll" is cut down to ".".
    if (name == L"." || name == L"..") {
        return std::nullopt;
    }
    return "lib" + toUtf8(name) + ".so";
}

}  // namespace

std::optional<std::filesystem::path> libraryPath(LPCWSTR fileName) {
    if (fileName == nullptr) {
        return std::nullopt;
    }
    auto name = sharedObjectName(fileName);
    if (!name) {
        return std::nullopt;
    }
    return moduleFolder() / *name;
}

std::filesystem::path moduleFolder() {
    {
        std::lock_guard lock(folderLock());
        if (!folderOverride().empty()) {
            // The copy is made before the lock is released, so a scope changing the folder cannot
            // disturb it.
            return folderOverride();
        }
    }
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

ModuleFolderScope::ModuleFolderScope(std::filesystem::path folder) {
    std::lock_guard lock(folderLock());
    // Each scope remembers the folder it replaced, so nested scopes must end in reverse order for
    // the right one to come back.
    m_previous = std::exchange(folderOverride(), std::filesystem::absolute(folder));
}

ModuleFolderScope::~ModuleFolderScope() {
    std::lock_guard lock(folderLock());
    folderOverride() = m_previous;
}

}  // namespace platform::kernel

using platform::kernel::ModuleRegistry;

HMODULE LoadLibraryW(LPCWSTR fileName) {
    auto path = platform::kernel::libraryPath(fileName);
    HMODULE module = path ? ModuleRegistry::instance().load(*path) : nullptr;
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return module;
}

BOOL FreeLibrary(HMODULE module) {
    // The program's module is not counted: freeing it succeeds and changes nothing. A null handle
    // does not match it and ends as invalid below.
    if (module == ModuleRegistry::instance().program()) {
        return TRUE;
    }
    if (!ModuleRegistry::instance().release(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    auto found = ModuleRegistry::instance().find(module);
    void* address = found ? found->symbol(procName) : nullptr;
    if (address == nullptr) {
        SetLastError(found ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName == nullptr) {
        return ModuleRegistry::instance().program();
    }
    auto path = platform::kernel::libraryPath(moduleName);
    // The path uses the folder in force now, so a library loaded under a different folder is not
    // found by name.
    HMODULE module = path ? ModuleRegistry::instance().findLoaded(*path) : nullptr;
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return module;
}
