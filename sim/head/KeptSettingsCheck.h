#pragma once
// Reads a kept settings text (HeadFlash's) line by line as the head would take it back: a line
// counts when it names an owner and a group, holds a command that a save of that group writes,
// and the owner's sensor (or the instrument) takes it now. The head passes over every other line
// in silence when it powers up; the check is what the user is told of them at the start.

#include <optional>
#include <string>
#include <string_view>

namespace sim::head {

class KeptSettingsCheck {
public:
    // None when every line counts; else what was wrong ("3 of its 4 lines are none the head takes,
    // the first 'TH-123456 calibration CQ 1 99999'").
    static std::optional<std::string> damage(std::string_view text);
};

}  // namespace sim::head
