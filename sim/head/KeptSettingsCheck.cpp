#include "sim/head/KeptSettingsCheck.h"

#include <map>
#include <memory>
#include <vector>

#include "board/KeptFile.h"
#include "sim/head/HeadApplication.h"
#include "sim/head/HeadFlash.h"
#include "sim/head/HeadProfile.h"

namespace sim::head {

namespace {

// The sensors whose groups a text may keep: every profile the head knows with that owner (the
// pyroelectric sensors share theirs).
std::vector<HeadProfile> profilesOwning(const std::string& owner) {
    if (owner == HeadFlash::instrument) {
        // The instrument's group is the same whatever sensor is attached.
        return {HeadProfile::thermopile()};
    }
    std::vector<HeadProfile> profiles;
    for (const std::string& name : HeadProfile::names()) {
        std::optional<HeadProfile> profile = HeadProfile::named(name);
        if (profile && profile->typeCode + "-" + profile->serialNumber == owner)
            profiles.push_back(*profile);
    }
    return profiles;
}

// The heads of each owner, taking its lines back in the order the text has them: a line counts
// when one of them takes it.
class Takers {
public:
    bool takes(const HeadFlash::Line& line) {
        bool taken = false;
        for (const std::unique_ptr<HeadApplication>& head : headsOf(line.owner)) {
            taken = head->takeBack(line.owner, line.group, line.command) || taken;
        }
        return taken;
    }

private:
    const std::vector<std::unique_ptr<HeadApplication>>& headsOf(const std::string& owner) {
        auto [at, added] = m_heads.try_emplace(owner);
        if (added) {
            for (HeadProfile& profile : profilesOwning(owner)) {
                at->second.push_back(std::make_unique<HeadApplication>(std::move(profile), 0));
            }
        }
        return at->second;
    }

    std::map<std::string, std::vector<std::unique_ptr<HeadApplication>>> m_heads;
};

}  // namespace

std::optional<std::string> KeptSettingsCheck::damage(std::string_view text) {
    Takers takers;
    std::size_t lines = 0;
    std::size_t refused = 0;
    std::string first;
    HeadFlash::forEachLine(text, [&](std::string_view line) {
        ++lines;
        const std::optional<HeadFlash::Line> parsed = HeadFlash::parseLine(line);
        if (parsed && takers.takes(*parsed))
            return;
        if (refused++ == 0)
            first = board::shownExcerpt(line);
    });
    if (refused == 0)
        return std::nullopt;
    return std::to_string(refused) + " of its " + std::to_string(lines) +
           " lines are none the head takes, the first '" + first + "'";
}

}  // namespace sim::head
