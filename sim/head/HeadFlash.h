#pragma once
// What the head's flash keeps across power-ups besides its firmware: for each sensor (by type code
// and serial number) the values its save commands stored, and the instrument's own configuration.
// Each group is kept as the commands that set its values again, so that bringing them back at a
// power-up goes through the same checks as the meter's commands:
//   HC S  the settings (mode, range, options, thresholds, wavelengths)
//   HC C  the calibration factors (CQ)
//   HC R  the response factor (RQ)
//   IC    the instrument's configuration (MA, DS)
// Plain data. Its text is one line per command: "<owner> <group> <command>". The owner is the
// sensor's type code and serial number, which may hold any byte: a blank, a percent sign and
// every control character in it are written "%XX" (hexadecimal), so that the line still splits
// at its first two blanks. The texts older runs wrote hold none of them and read as they did.

#include <algorithm>
#include <map>
#include <optional>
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

    // The owners, in order.
    std::vector<std::string> owners() const;
    // What `owner` kept of `group`.
    const std::vector<std::string>& commands(const std::string& owner, Group group) const;

    std::string text() const;
    // One line of the text, read back; none for a line that names no group, or no owner or
    // command.
    struct Line {
        std::string owner;
        Group group;
        std::string command;
    };
    static std::optional<Line> parseLine(std::string_view line);
    // The lines parseLine reads; the others are passed over.
    static HeadFlash parse(std::string_view text);
    // Calls `onLine` with each line of the text (without its line end), empty ones left out.
    template <class OnLine>
    static void forEachLine(std::string_view text, OnLine&& onLine);

    bool operator==(const HeadFlash&) const = default;

private:
    std::map<std::string, std::map<Group, std::vector<std::string>>> m_kept;
};

template <class OnLine>
void HeadFlash::forEachLine(std::string_view text, OnLine&& onLine) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            onLine(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace sim::head
