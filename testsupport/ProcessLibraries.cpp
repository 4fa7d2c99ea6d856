/*
 * Reads the mappings of a process from /proc and reduces them to library file names; the set
 * merges a library's several mappings into one.
 */
#include "testsupport/ProcessLibraries.h"

#include <filesystem>
#include <fstream>

namespace testsupport {

std::set<std::string> loadedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> names;
    for (std::string line; std::getline(maps, line);) {
        // Mappings without a path, such as anonymous memory, have no slash.
        const auto slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string name = std::filesystem::path(line.substr(slash)).filename().string();
        if (name.find(".so") != std::string::npos)
            names.insert(name);
    }
    return names;
}

}  // namespace testsupport
