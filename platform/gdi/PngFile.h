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

bool savePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels);
std::optional<PngImage> loadPng(const std::string& path);

}  // namespace platform::gdi
