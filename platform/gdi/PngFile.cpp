#include "platform/gdi/PngFile.h"

#include "platform/files/WholeFile.h"

#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace platform::gdi {

namespace {
// The working memory of libpng and zlib, about 280 KB for a screen. Handed back to the C library
// after every picture, it was mapped and faulted in page by page again for the next one (where a
// page fault costs tens of microseconds, as on virtual machines, that is about a millisecond a
// picture), so each thread that writes pictures keeps the blocks of its last ones for its next.
class RecycledBlocks {
public:
    static RecycledBlocks& ofThisThread() {
        thread_local RecycledBlocks blocks;
        return blocks;
    }
    RecycledBlocks(const RecycledBlocks&) = delete;
    RecycledBlocks& operator=(const RecycledBlocks&) = delete;
    ~RecycledBlocks() {
        for (const auto& [size, block] : m_kept) std::free(block);
    }

    static png_voidp allocate(png_structp, png_alloc_size_t size) { return ofThisThread().take(size); }
    static void release(png_structp, png_voidp memory) { ofThisThread().giveBack(memory); }

private:
    // Each block starts with its size; the caller's part follows, aligned as malloc aligns.
    static constexpr std::size_t header = alignof(std::max_align_t);
    // More than one picture needs, so a thread keeps no more than its pictures' working set.
    static constexpr std::size_t keptLimit = 1024 * 1024;

    RecycledBlocks() = default;

    void* take(std::size_t size) {
        void* block = nullptr;
        if (const auto found = m_kept.find(size); found != m_kept.end()) {
            block = found->second;
            m_kept.erase(found);
            m_keptBytes -= size;
        } else if ((block = std::malloc(header + size))) {
            *static_cast<std::size_t*>(block) = size;
        }
        return block ? static_cast<char*>(block) + header : nullptr;
    }

    void giveBack(void* memory) {
        if (!memory) return;
        void* block = static_cast<char*>(memory) - header;
        const std::size_t size = *static_cast<std::size_t*>(block);
        if (m_keptBytes + size > keptLimit) {
            std::free(block);
            return;
        }
        m_kept.emplace(size, block);
        m_keptBytes += size;
    }

    std::multimap<std::size_t, void*> m_kept;
    std::size_t m_keptBytes = 0;
};

// Writes the image to an open file; false when libpng reports an error.
bool writePng(std::FILE* file, int width, int height, const std::vector<std::uint32_t>& pixels) {
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr,
                                                &RecycledBlocks::allocate, &RecycledBlocks::release);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Screens are flat colours and text. One cheap filter and the fastest deflate level make a
    // file a little larger than libpng's defaults (which try every filter on every row) in a
    // fraction of their time, and a running program may be asked for picture after picture.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixels[static_cast<std::size_t>(y) * width + x];
            row[x * 3] = static_cast<png_byte>(c & 0xFF);
            row[x * 3 + 1] = static_cast<png_byte>((c >> 8) & 0xFF);
            row[x * 3 + 2] = static_cast<png_byte>((c >> 16) & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

}  // namespace

bool checkPngTarget(const std::string& path, std::string* error) {
    return platform::files::canReplaceFileWhole(path, error);
}

bool savePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels,
             std::string* error) {
    if (pixels.size() != static_cast<std::size_t>(width) * height) return fail(error, "wrong picture size");
    // Replaced whole: a reader never sees half a file, and a failed save leaves the previous
    // picture as it was.
    return platform::files::replaceFileWhole(
        path, [&](std::FILE* file) { return writePng(file, width, height, pixels); }, error);
}

std::optional<PngImage> loadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    PngImage result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
    for (std::size_t i = 0; i < result.pixels.size(); ++i) {
        result.pixels[i] = static_cast<std::uint32_t>(buffer[i * 3]) | (static_cast<std::uint32_t>(buffer[i * 3 + 1]) << 8) |
                           (static_cast<std::uint32_t>(buffer[i * 3 + 2]) << 16);
    }
    return result;
}

}  // namespace platform::gdi
