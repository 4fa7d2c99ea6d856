/*
 * Builds the list of section and entry names that a settings target looks up, afresh on each call
 * and in the same order. SettingsReaderFuzz.cpp picks the value to write by its index in this
 * list, so adding, removing or reordering names changes which value a given input writes.
 */
#pragma once
// Every value the tool reads from its settings, for the settings targets.

#include <string>
#include <vector>

namespace settingsfuzz {

struct Setting {
    std::string section;
    std::string entry;
};

inline std::vector<Setting> settingsRead() {
    std::vector<Setting> settings = {
        {"Options", "Restrict Operations to Profile Devices"},
        {"Options", "Enable Event Logging"},
        {"Options", "Enable COM port status msgs"},
        {"Options", "MaxUSBPorts"},
        {"Options", "EnabledPorts"},
        {"Options", "Refresh"},
        {"AutoPlay", "Enable AutoPlay Rejection"},
        {"AutoPlay", "Reject All Drives"},
        {"AutoPlay", "Selected Drives"},
        {"AutoPlay", "Scroll Position"},
        {"Window size", "Rect"},
        {"Window size", "icon"},
        {"Window size", "max"},
        {"Player Profile", "Player Description"},
    };
    // Sections "Panel A" to "Panel P" give 16 × 2 = 32 names, which with the 14 above makes 46.
    for (char letter = 'A'; letter <= 'P'; ++letter) {
        settings.push_back({std::string("Panel ") + letter, "Hub Name"});
        settings.push_back({std::string("Panel ") + letter, "Hub Index"});
    }
    return settings;
}

}  // namespace settingsfuzz
