#pragma once
// A file of the run folder that stands for part of the head's flash, so that what the head keeps
// across power-ups (its firmware version, the settings its save commands stored) is still there at
// the next start of the program. The file is written whole: a kill while it is written leaves the
// old content or the new one. It is read back through board::KeptFile, which says what it could
// not take.

#include <filesystem>
#include <string>
#include <string_view>

namespace sim::head {

class FlashFile {
public:
    explicit FlashFile(std::filesystem::path path) : m_path(std::move(path)) {}

    // Best effort: a run folder that cannot be written only forgets, with a line that says so.
    void write(std::string_view content) const;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace sim::head
