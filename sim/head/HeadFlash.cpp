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
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    at = std::min(end + 1, line.size());
    return word;
}

}  // namespace

void HeadFlash::store(const std::string& owner, Group group, std::vector<std::string> commands) {
    m_kept[owner][group] = std::move(commands);
}

std::vector<std::string> HeadFlash::commands(const std::string& owner) const {
    std::vector<std::string> all;
    const auto kept = m_kept.find(owner);
    if (kept == m_kept.end()) return all;
    for (const auto& [group, commands] : kept->second) {
        all.insert(all.end(), commands.begin(), commands.end());
    }
    return all;
}

std::string HeadFlash::text() const {
    std::string text;
    for (const auto& [owner, groups] : m_kept) {
        for (const auto& [group, commands] : groups) {
            for (const std::string& command : commands) {
                text += owner + " " + std::string(nameOf(group)) + " " + command + "\n";
            }
        }
    }
    return text;
}

HeadFlash HeadFlash::parse(std::string_view text) {
    HeadFlash flash;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        std::size_t at = 0;
        const std::string_view owner = nextWord(line, at);
        const std::optional<Group> group = groupNamed(nextWord(line, at));
        const std::string_view command = line.substr(at);
        if (owner.empty() || !group || command.empty()) continue;
        flash.m_kept[std::string(owner)][*group].emplace_back(command);
    }
    return flash;
}

}  // namespace sim::head
