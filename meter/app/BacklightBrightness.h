#pragma once
// How bright a window on the host shows the display for a backlight level of the board: full at
// 240 (and before the program first sets a level), three quarters at 120, half at 60.

#include "platform/kernel/WinTypes.h"

inline double backlightBrightness(DWORD level) {
    if (level == 0 || level >= 240) {
        return 1.0;
    }
    return level >= 120 ? 0.75 : 0.5;
}
