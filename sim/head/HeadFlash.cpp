/*
 * Keeps command lists by owner and group, and converts them to text and back. Writing escapes the
 * owner so that the first two blanks of a line end the owner and the group; reading splits at
 * those blanks first and unescapes afterwards. The group names come from one table used in both
 * directions, so a new group needs a row there to survive the round trip.
 */
#include "sim/head/HeadFlash.h"

#include <array>
#include <optional>
#include <utility>

namespace sim::head {

namespace {

const std::array<std::pair<HeadFlash::Group, std::string_view>, 4> groupNames{{
    {HeadFlash::Group::settings, "settings"},
    {HeadFlash::Group::calibration, "calibration"},
    {HeadFlash::Group::response, "response"},
    {HeadFlash::Group::instrument, "instrument"},
}};

std::string_view nameOf(HeadFlash::Group group) {
    for (const auto& [kept, name] : groupNames) {
        if (kept == group) return name;
    }
    return {};
}

std::optional<HeadFlash::Group> groupNamed(std::string_view name) {
    for (const auto& [group, kept] : groupNames) {
        if (kept == name) return group;
    }
    return std::nullopt;
}

// The next word of `line` from `at` on, and `at` moved past it and the blank after it.
std::string_view nextWord(std::string_view line, std::size_t& at) {
    // Without a further blank the word runs to the end of the line, and the position stops at the
    // line's size, where another call yields an empty word. In "TH1 settings FQ 2" the first call
    // returns "TH1" and moves the position to 4.
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    at = std::min(end + 1, line.size());
    return word;
}

// The parameter is unsigned because bytes from 0x80 up would be negative in a signed char and pass
// as control characters. The percent sign is escaped too, so that an owner holding "%20" does not
// come back as a blank.
bool needsEscape(unsigned char c) {
    return c <= ' ' || c == '%' || c == 0x7F;
}

std::string escapedOwner(std::string_view owner) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : owner) {
        const auto byte = static_cast<unsigned char>(c);
        if (!needsEscape(byte)) {
            text += c;
            continue;
        }
        // The high half of the byte comes first: a blank, 0x20, becomes "%20".
        text += '%';
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A "%" not followed by two hexadecimal digits stands for itself.
std::string unescapedOwner(std::string_view text) {
    std::string owner;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                owner += static_cast<char>(high * 16 + low);
                // Skips the two digits, so a decoded character is not read again: "%2520" becomes
                // "%20", not a blank.
                i += 2;
                continue;
            }
        }
        owner += text[i];
    }
    return owner;
}

// Lives as long as the program because commands() returns a reference, which must stay valid when
// nothing was kept.
const std::vector<std::string> noCommands;

}  // namespace

void HeadFlash::store(const std::string& owner, Group group, std::vector<std::string> commands) {
    // An empty list still makes an entry, so the owner is listed although text() writes no line
    // for it.
    m_kept[owner][group] = std::move(commands);
}

std::vector<std::string> HeadFlash::owners() const {
    std::vector<std::string> owners;
    for (const auto& [owner, groups] : m_kept)
        owners.push_back(owner);
    return owners;
}

const std::vector<std::string>& HeadFlash::commands(const std::string& owner, Group group) const {
    const auto kept = m_kept.find(owner);
    if (kept == m_kept.end())
        return noCommands;
    const auto commands = kept->second.find(group);
    return commands == kept->second.end() ? noCommands : commands->second;
}

std::string HeadFlash::text() const {
    std::string text;
    for (const auto& [owner, groups] : m_kept) {
        const std::string written = escapedOwner(owner);
        for (const auto& [group, commands] : groups) {
            for (const std::string& command : commands) {
                // The command goes in unescaped as the rest of the line: it may hold blanks but
                // must not hold a line end.
                text += written + " " + std::string(nameOf(group)) + " " + command + "\n";
            }
        }
    }
    return text;
}

std::optional<HeadFlash::Line> HeadFlash::parseLine(std::string_view line) {
    std::size_t at = 0;
    const std::string_view owner = nextWord(line, at);
    // Must follow the owner's call, since both advance the same position; what remains after them
    // is the command with its blanks.
    const std::optional<Group> group = groupNamed(nextWord(line, at));
    const std::string_view command = line.substr(at);
    if (owner.empty() || !group || command.empty())
        return std::nullopt;
    return Line{unescapedOwner(owner), *group, std::string(command)};
}

HeadFlash HeadFlash::parse(std::string_view text) {
    HeadFlash flash;
    forEachLine(text, [&](std::string_view text) {
        if (std::optional<Line> line = parseLine(text)) {
            // Appends instead of calling store(), which would keep only the last line of a group.
            // Commands stay in text order, repeated ones included.
            flash.m_kept[line->owner][line->group].push_back(std::move(line->command));
        }
    });
    return flash;
}

}  // namespace sim::head
