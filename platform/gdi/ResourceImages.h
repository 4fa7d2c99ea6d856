#pragma once
// The stored forms of bitmap and icon resources (see LoadBitmapW in Gdi.h), so that the program
// can register pictures it draws in code.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"

namespace platform::gdi {

// `pixels` are COLORREF values, top row first; with 1 bit per pixel white is 1.
std::vector<std::uint8_t> encodeBitmapResource(int width, int height, int bitsPerPixel,
                                               const std::vector<std::uint32_t>& pixels);
// A 24-bit resource of what `bitmap` (`width` x `height`, selected into no DC) shows.
std::vector<std::uint8_t> encodeBitmapResource(HBITMAP bitmap, int width, int height);
// A monochrome icon: `andMask` true where transparent, `image` true where white; top row first.
std::vector<std::uint8_t> encodeIconResource(int width, int height, const std::vector<bool>& andMask,
                                             const std::vector<bool>& image);

std::shared_ptr<Surface> decodeBitmapResource(std::span<const std::uint8_t> data);
struct DecodedIcon {
    std::shared_ptr<Surface> mask;    // mask-only icons: twice the height, AND above XOR
    std::shared_ptr<Surface> colour;  // null for a monochrome icon
};
std::optional<DecodedIcon> decodeIconResource(std::span<const std::uint8_t> data);

}  // namespace platform::gdi
