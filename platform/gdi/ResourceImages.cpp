/*
 * Converts between pixels and the packed DIB layout of resources: a BITMAPINFOHEADER, two palette
 * entries at 1 bit per pixel, then padded rows from the bottom up. The encoders append a header
 * and one or two blocks of rows to a byte vector. The decoders check the header first, work out
 * from it where each block starts, and fill surfaces whose rows run from the top down. Icons store
 * two blocks under a header that gives twice the real height.
 */
#include "platform/gdi/ResourceImages.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/gdi/Gdi.h"

namespace platform::gdi {

namespace {

// Bytes per row, rounded up to a multiple of four: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32
// = 3 words, so 12 bytes for 9 bytes of colour.
int strideOf(int width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

BITMAPINFOHEADER headerOf(int width, int height, int bitsPerPixel) {
    // The positive height marks the rows as bottom-up; a zero image size is allowed for BI_RGB.
    return BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, static_cast<WORD>(bitsPerPixel), BI_RGB,
                            0, 0, 0, 0, 0};
}

void putHeader(std::vector<std::uint8_t>& out, int width, int height, int bitsPerPixel) {
    const BITMAPINFOHEADER header = headerOf(width, height, bitsPerPixel);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&header);
    out.insert(out.end(), bytes, bytes + sizeof header);
    if (bitsPerPixel == 1) {
        // Two entries of four bytes, black then white, so a set bit means white. readHeader skips
        // the same 8 bytes.
        const std::uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        out.insert(out.end(), palette, palette + 8);
    }
}

// Rows bottom-up; `bit(x, y)` for 1 bit per pixel, `colour(x, y)` otherwise.
template <class Pixel>
void putRows(std::vector<std::uint8_t>& out, int width, int height, int bitsPerPixel, Pixel pixel) {
    const int stride = strideOf(width, bitsPerPixel);
    // Grown row by row, a full-screen picture was copied into ever larger buffers, each faulted in
    // anew.
    out.reserve(out.size() + static_cast<std::size_t>(stride) * height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    for (int y = height - 1; y >= 0; --y) {
        // The 1-bit branch only sets bits, so the bits of the previous row must go first; this
        // also keeps the padding zero.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixel(x, y);
            if (bitsPerPixel == 1) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (c) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else {
                // A COLORREF has red in its low byte, while the DIB stores blue first.
                row[x * 3] = static_cast<std::uint8_t>(c >> 16);
                row[x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
                row[x * 3 + 2] = static_cast<std::uint8_t>(c);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

struct Header {
    BITMAPINFOHEADER info;
    std::size_t bitsOffset;
};

// Accepts only positive sizes at 1 or 24 bits, so the decoders need no top-down case. Whether the
// rows are all there is left to readRows, which knows their size.
std::optional<Header> readHeader(std::span<const std::uint8_t> data) {
    if (data.size() < sizeof(BITMAPINFOHEADER)) return std::nullopt;
    Header h{};
    // Copied rather than cast, because the bytes need not be aligned for the structure.
    std::memcpy(&h.info, data.data(), sizeof h.info);
    if (h.info.biWidth <= 0 || h.info.biHeight <= 0 ||
        (h.info.biBitCount != 1 && h.info.biBitCount != 24)) {
        return std::nullopt;
    }
    // The pixels follow the 40-byte header directly at 24 bits, and start at byte 48 at 1 bit,
    // after the palette.
    h.bitsOffset = sizeof(BITMAPINFOHEADER) + (h.info.biBitCount == 1 ? 8 : 0);
    return h;
}

// Reads `height` rows (bottom-up, starting at `offset`) into rows `top` .. of the surface.
bool readRows(std::span<const std::uint8_t> data, std::size_t offset, int width, int height, int bitsPerPixel,
              Surface& surface, int top) {
    const int stride = strideOf(width, bitsPerPixel);
    // Checked for the whole block before the first read, so short data leaves the surface
    // untouched.
    if (data.size() < offset + static_cast<std::size_t>(stride) * height) return false;
    for (int i = 0; i < height; ++i) {
        const std::uint8_t* row = data.data() + offset + static_cast<std::size_t>(i) * stride;
        // The first stored row is the lowest: with top 0 and height 32 it lands in row 31.
        std::uint32_t* out = surface.row(top + height - 1 - i);
        for (int x = 0; x < width; ++x) {
            if (bitsPerPixel == 1) {
                out[x] = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0x00FFFFFFu : 0u;
            } else {
                out[x] = RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
            }
        }
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodeBitmapResource(int width, int height, int bitsPerPixel,
                                               const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> out;
    putHeader(out, width, height, bitsPerPixel);
    // At 1 bit per pixel putRows sets the bit for any non-zero value, not just for white.
    putRows(out, width, height, bitsPerPixel,
            [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; });
    return out;
}

std::vector<std::uint8_t> encodeBitmapResource(HBITMAP bitmap, int width, int height) {
    // A bottom-up 24-bit DIB has its rows as the resource stores them: read straight into place.
    BITMAPINFO info{};
    info.bmiHeader = headerOf(width, height, 24);
    const std::size_t size = sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(strideOf(width, 24)) * height;
    std::vector<std::uint8_t> out;
    out.reserve(size);
    putHeader(out, width, height, 24);
    // The header is already in place; this adds the room for the rows that GetDIBits fills, within
    // the memory reserved above.
    out.resize(size);
    // GetDIBits returns the number of rows it copied; anything short of the full height gives an
    // empty vector instead of a partial picture.
    if (GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height), out.data() + sizeof(BITMAPINFOHEADER), &info,
                  DIB_RGB_COLORS) != height) {
        return {};
    }
    return out;
}

std::vector<std::uint8_t> encodeIconResource(int width, int height, const std::vector<bool>& andMask,
                                             const std::vector<bool>& image) {
    std::vector<std::uint8_t> out;
    // The header covers both blocks, hence the doubled height; the image goes first and the AND
    // mask after it, the order decodeIconResource expects.
    putHeader(out, width, height * 2, 1);
    putRows(out, width, height, 1, [&](int x, int y) { return image[static_cast<std::size_t>(y) * width + x] ? 1u : 0u; });
    putRows(out, width, height, 1, [&](int x, int y) { return andMask[static_cast<std::size_t>(y) * width + x] ? 1u : 0u; });
    return out;
}

std::shared_ptr<Surface> decodeBitmapResource(std::span<const std::uint8_t> data) {
    auto header = readHeader(data);
    if (!header) return nullptr;
    const int w = header->info.biWidth;
    const int h = header->info.biHeight;
    const int bpp = header->info.biBitCount;
    auto surface = std::make_shared<Surface>(w, h, bpp == 1 ? 1 : 32);
    if (!readRows(data, header->bitsOffset, w, h, bpp, *surface, 0)) return nullptr;
    return surface;
}

std::optional<DecodedIcon> decodeIconResource(std::span<const std::uint8_t> data) {
    auto header = readHeader(data);
    // The height counts two blocks of equal size, so an odd one cannot be split.
    if (!header || header->info.biHeight % 2) return std::nullopt;
    const int w = header->info.biWidth;
    const int h = header->info.biHeight / 2;
    const int bpp = header->info.biBitCount;
    // The AND mask starts after the image block: at 32 x 32 and 24 bits that is 40 + 96 * 32 =
    // 3112, at 1 bit 48 + 4 * 32 = 176.
    const std::size_t andOffset = header->bitsOffset + static_cast<std::size_t>(strideOf(w, bpp)) * h;
    DecodedIcon icon;
    if (bpp == 1) {
        // Mask-only: AND above, XOR below.
        icon.mask = std::make_shared<Surface>(w, 2 * h, 1);
        // The stored order is the reverse of the surface's, so the second block goes to row 0 and
        // the first to row h.
        if (!readRows(data, andOffset, w, h, 1, *icon.mask, 0) ||
            !readRows(data, header->bitsOffset, w, h, 1, *icon.mask, h)) {
            return std::nullopt;
        }
    } else {
        icon.mask = std::make_shared<Surface>(w, h, 1);
        icon.colour = std::make_shared<Surface>(w, h, 32);
        if (!readRows(data, andOffset, w, h, 1, *icon.mask, 0) ||
            !readRows(data, header->bitsOffset, w, h, bpp, *icon.colour, 0)) {
            return std::nullopt;
        }
    }
    return icon;
}

}  // namespace platform::gdi
