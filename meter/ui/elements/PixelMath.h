#pragma once
// Turning computed coordinates into pixels. Coordinates come from readings and scales that the
// screens set; a value far outside the display must neither overflow the integer arithmetic nor
// ask the drawing layer for shapes of absurd size, so it is held at a distance that is still far
// outside any element.

#include <algorithm>
#include <cmath>

namespace Ui {

inline constexpr int farOutside = 32767;

// Truncated toward zero; not-a-number gives 0, values beyond +-farOutside are held there.
inline int toPixel(double value) {
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, double(-farOutside), double(farOutside)));
}

}  // namespace Ui
