#pragma once
// The head's firmware version as its flash keeps it across power-ups: a small text file beside the
// board's EEPROM in the run folder, so that a head upgraded once still runs the new version at the
// next start of the program.

#include <filesystem>
#include <optional>

namespace sim::head {

class FirmwareVersionFile {
public:
    explicit FirmwareVersionFile(std::filesystem::path path) : m_path(std::move(path)) {}

    // Null when nothing was kept, or the file holds no version.
    std::optional<int> load() const;
    // Best effort: a run folder that cannot be written only forgets the version.
    void save(int version) const;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace sim::head
