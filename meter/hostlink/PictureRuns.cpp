/*
 * Run-length codes a picture and restores it. compress walks the pixels once and writes a count
 * byte and the pixel for each run; expand reads such runs back and refuses data that breaks the
 * format. Both copy the header bytes unchanged and keep no state between calls.
 */
#include "meter/hostlink/PictureRuns.h"

#include <algorithm>

namespace PictureRuns {

namespace {

bool samePixel(const std::uint8_t* a, const std::uint8_t* b) {
    return std::equal(a, a + bytesPerPixel, b);
}

}  // namespace

void compress(const std::vector<std::uint8_t>& file, std::size_t headerSize,
              std::vector<std::uint8_t>& out) {
    const std::size_t size = file.size();
    const std::size_t header = std::min(headerSize, size);
    out.insert(out.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header));
    std::size_t p = header;
    // A tail shorter than one pixel gets no run.
    while (p + bytesPerPixel <= size) {
        const std::uint8_t* pixel = file.data() + p;
        std::size_t run = 1;
        // A candidate pixel joins only when it ends before the file's last byte, which keeps the
        // last pixel out of every run.
        while (run < longestRun && p + bytesPerPixel * run + bytesPerPixel < size &&
               samePixel(file.data() + p + bytesPerPixel * run, pixel)) {
            ++run;
        }
        // longestRun keeps the count within one byte. Three equal pixels after the header give a
        // run of 2, then a run of 1 for the last pixel.
        out.push_back(static_cast<std::uint8_t>(run));
        out.insert(out.end(), pixel, pixel + bytesPerPixel);
        p += bytesPerPixel * run;
    }
}

std::optional<std::vector<std::uint8_t>> expand(const std::uint8_t* data, std::size_t size,
                                                std::size_t headerSize, std::size_t fileSize) {
    if (size < headerSize || (size - headerSize) % runBytes != 0 || fileSize < headerSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> file(data, data + headerSize);
    file.reserve(fileSize);
    for (std::size_t p = headerSize; p < size; p += runBytes) {
        const std::size_t count = data[p];
        // Tested before the run is written, so the output cannot grow past fileSize.
        if (count == 0 || file.size() + count * bytesPerPixel > fileSize) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < count; ++i) {
            file.insert(file.end(), data + p + 1, data + p + runBytes);
        }
    }
    // Runs that end early are refused too.
    if (file.size() != fileSize) {
        return std::nullopt;
    }
    return file;
}

}  // namespace PictureRuns
