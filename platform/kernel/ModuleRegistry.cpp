/*
 * Keeps loaded libraries in a map from handle to module and load count, guarded by one mutex.
 * Loading a path already in the map only raises its count; releasing lowers it and drops the entry
 * at zero. The program's module sits outside the map and is fixed at construction, so it is read
 * without the lock.
 */
#include "platform/kernel/ModuleRegistry.h"

#include <dlfcn.h>

#include <system_error>

namespace platform::kernel {

namespace {

std::filesystem::path executablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

HMODULE handleOf(const Module& module) {
    return const_cast<Module*>(&module);
}

}  // namespace

ModuleRegistry& ModuleRegistry::instance() {
    // Never destroyed: resources of the program's module are read until the very end.
    static ModuleRegistry* registry = new ModuleRegistry;
    return *registry;
}

ModuleRegistry::ModuleRegistry()
    : m_program(std::make_shared<Module>(executablePath(), dlopen(nullptr, RTLD_NOW))) {}

HMODULE ModuleRegistry::load(const std::filesystem::path& file) {
    std::lock_guard lock(m_mutex);
    for (auto& [handle, entry] : m_loaded) {
        if (entry.module->path() == file) {
            ++entry.loadCount;
            return handle;
        }
    }
    // RTLD_NOW makes an unresolved function fail the load here instead of at its first call.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    auto module = std::make_shared<Module>(file, library);
    module->addExportedStrings();
    HMODULE handle = handleOf(*module);
    m_loaded[handle] = Entry{std::move(module), 1};
    return handle;
}

bool ModuleRegistry::release(HMODULE module) {
    // Dropping the last reference runs dlclose and so the library's own destructors; one that
    // called back into the registry would deadlock on this non-recursive mutex.
    std::shared_ptr<Module> last;  // closed after the lock is left
    std::lock_guard lock(m_mutex);
    auto found = m_loaded.find(module);
    if (found == m_loaded.end()) {
        return false;
    }
    if (--found->second.loadCount == 0) {
        last = std::move(found->second.module);
        m_loaded.erase(found);
    }
    return true;
}

std::shared_ptr<Module> ModuleRegistry::find(HMODULE module) const {
    if (module == nullptr || module == handleOf(*m_program)) {
        return m_program;
    }
    std::lock_guard lock(m_mutex);
    auto found = m_loaded.find(module);
    // The shared pointer keeps the library open for its user even when another thread releases the
    // last load meanwhile.
    return found == m_loaded.end() ? nullptr : found->second.module;
}

HMODULE ModuleRegistry::findLoaded(const std::filesystem::path& file) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [handle, entry] : m_loaded) {
        if (entry.module->path() == file) {
            return handle;
        }
    }
    return nullptr;
}

HMODULE ModuleRegistry::program() const {
    return handleOf(*m_program);
}

}  // namespace platform::kernel
