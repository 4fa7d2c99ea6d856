#pragma once
// The run-length code of the display picture that "DI" hands to a host: the picture file's header
// bytes unchanged, then runs of 4 bytes, a count from 1 to 255 and the three bytes of the pixel
// that repeats. Pure functions: the capture compresses with them, host clients and tests decode.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace PictureRuns {

constexpr std::size_t bytesPerPixel = 3;
constexpr std::size_t runBytes = 1 + bytesPerPixel;
constexpr std::size_t longestRun = 255;

// Appends the runs of `file` (everything after its first `headerSize` bytes, whole pixels) to
// `out`, after the header bytes. The file's last pixel always forms a run of its own, as the
// meter's picture code has always had it, so hosts that decode by the count see the same runs.
void compress(const std::vector<std::uint8_t>& file, std::size_t headerSize,
              std::vector<std::uint8_t>& out);

// The most bytes compress appends for a file of `fileSize` bytes: every pixel a run of its own.
constexpr std::size_t largestCompressed(std::size_t fileSize, std::size_t headerSize) {
    return fileSize <= headerSize ? fileSize
                                  : headerSize + (fileSize - headerSize) / bytesPerPixel * runBytes;
}

// The picture file again: the header bytes and every run expanded. Empty when the data is not a
// whole number of runs after the header, holds a run of 0, or does not expand to exactly
// `fileSize` bytes.
std::optional<std::vector<std::uint8_t>> expand(const std::uint8_t* data, std::size_t size,
                                                std::size_t headerSize, std::size_t fileSize);

}  // namespace PictureRuns
