#include "board/KeptFile.h"

#include <cstdio>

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

std::optional<std::string> KeptFile::read(std::optional<std::string>& line) const {
    using Outcome = platform::files::SmallFileRead::Outcome;
    platform::files::SmallFileRead found = platform::files::readSmallFile(m_path, keptFileMaxBytes);
    line.reset();
    switch (found.outcome) {
        case Outcome::missing:
            return std::nullopt;
        case Outcome::read:
            return std::move(found.content);
        case Outcome::unreadable:
            line = cannotRead(found.reason);
            return std::nullopt;
        case Outcome::tooLarge:
            line = damaged(std::to_string(found.size) + " bytes, more than the " +
                           std::to_string(keptFileMaxBytes) + " such a file holds");
            return std::nullopt;
    }
    return std::nullopt;
}

std::string shownExcerpt(std::string_view text) {
    std::string shown;
    for (const char c : text.substr(0, 40)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        shown += escaped;
    }
    return shown;
}

}  // namespace board
