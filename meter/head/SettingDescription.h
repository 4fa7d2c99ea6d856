#pragma once
// What a setting reply of the head says: the options it offers, in its order, and which one is in
// force. The extra fields belong to single commands (the range offset to AR, the limits to UT, the
// periods to AQ, the availability flags to Bq) and keep their initial values elsewhere.

#include <string>
#include <vector>

namespace DeviceCommand {

struct SettingDescription {
    std::vector<std::wstring> options;
    // 0-based into the options; -1 when the head reported no current option.
    int currentIndex = -1;
    // AR: the head's range number of option i is i + rangeOffset (0, -1 after AUTO, -2 after dBm).
    int rangeOffset = 0;
    // UT: the lower limit in hundredths of a percent, the threshold in force as a fraction, and
    // the whole percent that the option after "Min" stands for.
    int minimum = 0;
    double fraction = 0.0;
    int firstPercent = 0;
    // AQ: the averaging period of every option, in milliseconds.
    std::vector<int> periods;
    // Bq: whether the first and the second option can be chosen.
    bool firstAvailable = true;
    bool secondAvailable = true;
};

}  // namespace DeviceCommand
