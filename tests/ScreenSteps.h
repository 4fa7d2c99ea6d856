#pragma once
// Steps of the end-to-end tests on the meter's screens: keys pressed one after the other, each once
// the screen has settled after the one before, and parts of a snapshot as pixels, to compare areas
// of one picture with another or to look for ink where none belongs.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/PngFile.h"
#include "tests/HeadlessMeter.h"

namespace programtest {

// The pixels of `area` of a snapshot, row by row.
inline std::vector<std::uint32_t> cut(const PngImage& image, const RECT& area) {
    std::vector<std::uint32_t> pixels;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            pixels.push_back(image.pixels[static_cast<std::size_t>(y * image.width + x)]);
        }
    }
    return pixels;
}

// Pixels of `area` that are not the screen's white background.
inline int inkIn(const PngImage& image, const RECT& area) {
    int ink = 0;
    for (std::uint32_t pixel : cut(image, area)) ink += pixel != 0xFFFFFFu;
    return ink;
}

// Presses `key` and waits for the screen to settle on something other than `before`.
inline std::optional<PngImage> press(HeadlessMeter& meter, const char* key, const PngImage& before) {
    meter.keys(std::string(key) + "\n");
    return settled(meter, before);
}

// Presses the keys one after the other, each once the one before has changed the screen.
inline std::optional<PngImage> pressAll(HeadlessMeter& meter, std::initializer_list<const char*> keys, PngImage shown) {
    for (const char* key : keys) {
        std::optional<PngImage> next = press(meter, key, shown);
        if (!next) {
            ADD_FAILURE() << key << " changed nothing";
            return std::nullopt;
        }
        shown = std::move(*next);
    }
    return shown;
}

}  // namespace programtest
