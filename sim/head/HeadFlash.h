#pragma once
// What the head's flash keeps across power-ups besides its firmware: for each sensor (by type code
// and serial number) the values its save commands stored, and the instrument's own configuration.
// Each group is kept as the commands that set its values again, so that bringing them back at a
// power-up goes through the same checks as the meter's commands:
//   HC S  the settings (mode, range, options, thresholds, wavelengths)
//   HC C  the calibration factors (CQ)
//   HC R  the response factor (RQ)
//   IC    the instrument's configuration (MA, DS)
// Plain data. Its text is one line per command: "<owner> <group> <command>".

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sim::head {

class HeadFlash {
public:
    enum class Group { settings, calibration, response, instrument };

    // The owner of the instrument's group, which stays whatever sensor is attached.
    static constexpr const char* instrument = "instrument";

    // The group's commands replace what `owner` kept of it before.
    void store(const std::string& owner, Group group, std::vector<std::string> commands);
    // What `owner` kept, group by group in the order above.
    std::vector<std::string> commands(const std::string& owner) const;

    std::string text() const;
    // Lines that name no group, or no owner or command, are passed over.
    static HeadFlash parse(std::string_view text);

    bool operator==(const HeadFlash&) const = default;

private:
    std::map<std::string, std::map<Group, std::vector<std::string>>> m_kept;
};

}  // namespace sim::head
