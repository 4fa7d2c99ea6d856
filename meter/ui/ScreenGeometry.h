#pragma once
// The display's fixed geometry, shared by the display code: the 320 x 240 screen, the power status
// icon at the top-right corner, the bar along the bottom and the four soft keys in it. The bar
// starts one row above the keys: its top line sits just above the key captions.

#include <array>

#include "platform/gdi/GdiTypes.h"

namespace Ui {

constexpr int screenWidth = 320;
constexpr int screenHeight = 240;
constexpr RECT screenRect{0, 0, screenWidth, screenHeight};

constexpr SIZE statusIconSize{14, 20};
constexpr RECT statusIconRect{screenWidth - statusIconSize.cx, 0, screenWidth, statusIconSize.cy};

constexpr RECT bottomBarRect{0, 219, screenWidth, screenHeight};

constexpr SIZE softKeySize{80, 20};
constexpr std::array<RECT, 4> softKeyRects{{
    {0 * softKeySize.cx, screenHeight - softKeySize.cy, 1 * softKeySize.cx, screenHeight},
    {1 * softKeySize.cx, screenHeight - softKeySize.cy, 2 * softKeySize.cx, screenHeight},
    {2 * softKeySize.cx, screenHeight - softKeySize.cy, 3 * softKeySize.cx, screenHeight},
    {3 * softKeySize.cx, screenHeight - softKeySize.cy, 4 * softKeySize.cx, screenHeight},
}};

}  // namespace Ui
