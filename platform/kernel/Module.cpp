/*
 * Wraps a handle from dlopen: symbols are resolved through it, and destruction hands it to
 * dlclose.
 */
#include "platform/kernel/Module.h"

#include <dlfcn.h>

namespace platform::kernel {

Module::Module(std::filesystem::path path, void* library)
    : m_path(std::move(path)), m_library(library) {}

void Module::addExportedStrings() {
    auto entry = reinterpret_cast<GET_STRING_RESOURCES_PROC>(symbol(STRING_TABLE_ENTRY_POINT));
    if (entry == nullptr) {
        return;
    }
    if (const STRING_RESOURCE_TABLE* table = entry()) {
        m_resources.addStrings(*table);
    }
}

Module::~Module() {
    if (m_library != nullptr) {
        dlclose(m_library);
    }
}

void* Module::symbol(const char* name) const {
    // With glibc, dlsym takes a null handle as RTLD_DEFAULT and would search the whole process,
    // hence the test first.
    return m_library != nullptr && name != nullptr ? dlsym(m_library, name) : nullptr;
}

}  // namespace platform::kernel
