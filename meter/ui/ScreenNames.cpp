/*
 * Translates screen numbers and names through one shared table.
 */
#include "meter/ui/ScreenNames.h"

#include "platform/kernel/Debug.h"

namespace Ui {

std::wstring screenName(int number) {
    // A negative number becomes huge in the cast, so at throws std::out_of_range for it too.
    return std::wstring(screenNames.at(static_cast<std::size_t>(number)));
}

int screenNumber(const std::wstring& name) {
    for (int number = 0; number < screenCount; ++number) {
        if (screenNames[static_cast<std::size_t>(number)] == name) {
            return number;
        }
    }
    NKDbgPrintfW(L"Unknown screen: %s\r\n", name.c_str());
    return defaultScreen;
}

}  // namespace Ui
