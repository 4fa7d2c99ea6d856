/*
 * Keeps one whole number as a line of text; missing, unreadable or negative content loads as null,
 * and saving replaces the old content.
 */
#include "sim/head/FirmwareVersionFile.h"

#include <fstream>

namespace sim::head {

std::optional<int> FirmwareVersionFile::load() const {
    std::ifstream file(m_path);
    int version = 0;
    if (!(file >> version) || version < 0) {
        return std::nullopt;
    }
    return version;
}

void FirmwareVersionFile::save(int version) const {
    std::ofstream file(m_path, std::ios::trunc);
    file << version << '\n';
}

}  // namespace sim::head
