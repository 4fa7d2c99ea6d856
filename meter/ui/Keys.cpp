/*
 * Finds key indexes by walking the tables from index 0; the first match wins, and a miss is
 * reported to the caller.
 */
#include "meter/ui/Keys.h"

namespace Ui {

std::optional<int> keyIndexFromName(std::wstring_view name) {
    for (int k = 0; k < keyCount; ++k) {
        if (keyNames[k] == name) {
            return k;
        }
    }
    return std::nullopt;
}

bool keyIndexFromVirtualKey(WPARAM code, int& keyIndex) {
    for (int k = 0; k < keyCount; ++k) {
        if (keyVirtualKeys[k] == code) {
            // Written only on a match; otherwise the caller's variable keeps its value.
            keyIndex = k;
            return true;
        }
    }
    return false;
}

}  // namespace Ui
