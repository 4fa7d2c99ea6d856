#pragma once
// The modules of the process: the program's own module, which always exists, and the shared
// objects loaded by LoadLibraryW, counted per file (loading a file twice gives the same module;
// it is closed when the last FreeLibrary balances the loads). An HMODULE is the address of its
// Module.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/kernel/Module.h"
#include "platform/kernel/WinTypes.h"

namespace platform::kernel {

class ModuleRegistry {
public:
    static ModuleRegistry& instance();

    // Loads `file` (an absolute path); null when it cannot be loaded.
    HMODULE load(const std::filesystem::path& file);
    // False for a handle that names no loaded library.
    bool release(HMODULE module);
    // The module of a handle (null names the program's own module), or null for an unknown one.
    std::shared_ptr<Module> find(HMODULE module) const;
    // The loaded library of `file`, or null.
    HMODULE findLoaded(const std::filesystem::path& file) const;
    HMODULE program() const;

private:
    ModuleRegistry();

    struct Entry {
        std::shared_ptr<Module> module;
        int loadCount = 0;
    };

    mutable std::mutex m_mutex;
    std::shared_ptr<Module> m_program;
    std::map<HMODULE, Entry> m_loaded;
};

}  // namespace platform::kernel
