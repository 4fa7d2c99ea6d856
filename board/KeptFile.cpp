/*
 * Reads a small file of the run folder and words the lines that tell the user why it could not be
 * used and what happens instead. The short forms of cannotRead and damaged end with the fallback
 * given at construction, the long ones with the caller's own.
 */
#include "board/KeptFile.h"

#include "platform/files/WholeFileTransaction.h"
#include "platform/kernel/EscapedText.h"

namespace board {

std::string KeptFile::cannotRead(std::string_view reason) const {
    return cannotRead(reason, m_instead);
}

std::string KeptFile::cannotRead(std::string_view reason, std::string_view done) const {
    return m_what + " " + m_path.string() + " cannot be read (" + std::string(reason) +
           "): " + std::string(done);
}

std::string KeptFile::damaged(std::string_view how) const {
    return damaged(how, m_instead);
}

std::string KeptFile::damaged(std::string_view how, std::string_view done) const {
    return m_what + " " + m_path.string() + " was damaged (" + std::string(how) +
           "): " + std::string(done);
}

void KeptFile::removeLeftoverWrite() const {
    platform::files::WholeFileTransaction::removeLeftover(m_path);
}

std::optional<std::string> KeptFile::read(std::vector<std::string>& lines) const {
    using Outcome = platform::files::SmallFileRead::Outcome;
    // Clears what an interrupted write left behind before the file itself is looked at.
    removeLeftoverWrite();
    platform::files::SmallFileRead found = platform::files::readSmallFile(m_path, keptFileMaxBytes);
    switch (found.outcome) {
        case Outcome::missing:
            // A missing file is no damage, so no line is added.
            return std::nullopt;
        case Outcome::read:
            return std::move(found.content);
        case Outcome::unreadable: {
            // A write replaces a link or a pipe, but no folder: until the folder goes, nothing
            // the program changes is kept.
            std::error_code ignored;
            // The link itself is examined, not its target: a link to a folder does not count as a
            // folder here, since a write can replace it.
            const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(m_path, ignored));
            const std::string done = folder ? m_instead + ", and no change is kept until the folder is gone" : m_instead;
            lines.push_back(cannotRead(found.reason, done));
            return std::nullopt;
        }
        case Outcome::tooLarge:
            // An oversized file is reported as damaged, and none of its content is returned.
            lines.push_back(damaged(std::to_string(found.size) + " bytes, more than the " +
                                    std::to_string(keptFileMaxBytes) + " such a file holds"));
            return std::nullopt;
    }
    return std::nullopt;
}

std::string shownExcerpt(std::string_view text) {
    // The cut to 40 bytes comes before the escaping, so the shown text can be longer than 40.
    return platform::kernel::withNonAsciiEscaped(text.substr(0, 40));
}

}  // namespace board
