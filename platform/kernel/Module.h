#pragma once
// One loaded module: the program itself or a shared object loaded by LoadLibraryW. It owns the
// shared object (closed when the module goes) and the module's resources.

#include <filesystem>

#include "platform/kernel/ResourceTable.h"

namespace platform::kernel {

class Module {
public:
    // Takes ownership of `library`, a handle from dlopen (for the program itself, the handle of
    // dlopen(NULL)).
    Module(std::filesystem::path path, void* library);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;
    ResourceTable& resources() { return m_resources; }
    // Makes the string table that a text library exports its string resources (nothing when the
    // library exports none).
    void addExportedStrings();

private:
    std::filesystem::path m_path;
    void* m_library;
    ResourceTable m_resources;
};

}  // namespace platform::kernel
