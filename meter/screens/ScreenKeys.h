#pragma once
// The screen property keys: the names under which the screen states send their parameters and
// the script document binds them ({"'Bind": "SelectedIndex"} reads the property "$SelectedIndex").
// One object per distinct text, spelled letter for letter as the document spells it, including
// the odd ones ("SkipFarwardCommand", "OnCancelEditpowerSyncFreq", "HasdBOffset",
// "dBOffsetCommand", "DBOffsetValue", "DBOffsetLabel"). The objects live for the whole program.

#include <string>
#include <vector>

namespace ScreenKey {

#define SCREEN_KEY(name) extern const std::wstring name;
#include "meter/screens/ScreenKeyList.h"
#undef SCREEN_KEY

// Every key, in the order of declaration.
const std::vector<const std::wstring*>& all();

}  // namespace ScreenKey
