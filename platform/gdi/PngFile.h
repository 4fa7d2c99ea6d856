#pragma once
// PNG files of pixels (COLORREF values, top row first), written and read with libpng.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::gdi {

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Replaces the file in one step (the old picture stays when the save fails); false with the reason
// in `error` when the picture cannot be saved.
bool savePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels,
             std::string* error = nullptr);
// Whether a picture can be saved at `path` (its folder takes new files and the path is no folder);
// false with the reason in `error`. Leaves nothing behind.
bool checkPngTarget(const std::string& path, std::string* error = nullptr);
std::optional<PngImage> loadPng(const std::string& path);

}  // namespace platform::gdi
