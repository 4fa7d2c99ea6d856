/*
 * Checks a run-length coding of pictures, in which the header is copied and the pixels become
 * records of four bytes, a count and the three bytes of the pixel. pictureFile builds the raw
 * input from a function of the pixel's index, and `compressed` passes it to PictureRuns::compress.
 * Where exact runs matter, runsOf takes the result apart again. The other tests compare sizes with
 * largestCompressed, or use expand to get the same bytes back and to see damaged data refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "meter/hostlink/PictureRuns.h"

namespace {

constexpr std::size_t header = 54;
constexpr std::size_t pixels = 320 * 240;
// Three bytes for a pixel: 54 + 3 * 76800 is 230454.
constexpr std::size_t fileSize = header + 3 * pixels;

using Bytes = std::vector<std::uint8_t>;

// A picture file whose header bytes count up and whose pixel i is `pixel(i)`.
Bytes pictureFile(const std::function<std::uint32_t(std::size_t)>& pixel,
                  std::size_t count = pixels) {
    Bytes file;
    // Counting bytes make a shifted or cut header visible, which equal bytes would not.
    for (std::size_t i = 0; i < header; ++i)
        file.push_back(static_cast<std::uint8_t>(i));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t bgr = pixel(i);
        // The lowest byte goes first, so 0x0000FF is stored as FF 00 00; runsOf puts the bytes
        // together in the same order.
        file.push_back(static_cast<std::uint8_t>(bgr));
        file.push_back(static_cast<std::uint8_t>(bgr >> 8));
        file.push_back(static_cast<std::uint8_t>(bgr >> 16));
    }
    return file;
}

Bytes compressed(const Bytes& file) {
    Bytes out;
    PictureRuns::compress(file, header, out);
    return out;
}

struct PixelRun {
    unsigned count;
    std::uint32_t pixel;
    bool operator==(const PixelRun&) const = default;
};

std::vector<PixelRun> runsOf(const Bytes& data) {
    std::vector<PixelRun> runs;
    // Steps over whole records and ignores an incomplete one at the end, so the exact length needs
    // its own check.
    for (std::size_t p = header; p + 4 <= data.size(); p += 4) {
        runs.push_back({data[p], std::uint32_t(data[p + 1]) | std::uint32_t(data[p + 2]) << 8 |
                                     std::uint32_t(data[p + 3]) << 16});
    }
    return runs;
}

TEST(PictureRuns, AnAllBlackScreenIsRunsOf255ThenTheRestThenTheLastPixelAlone) {
    const Bytes data = compressed(pictureFile([](std::size_t) { return 0u; }));
    // The last pixel stands alone, which leaves 76799 = 301 * 255 + 44. That makes 301 full
    // records, one of 44 and one of 1, 303 in all.
    ASSERT_EQ(data.size(), header + 303 * 4);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + header,
                           pictureFile([](std::size_t) { return 0u; }).begin()));
    const auto runs = runsOf(data);
    for (std::size_t i = 0; i < 301; ++i)
        ASSERT_EQ(runs[i], (PixelRun{255, 0})) << i;
    EXPECT_EQ(runs[301], (PixelRun{44, 0}));
    EXPECT_EQ(runs[302], (PixelRun{1, 0}));
}

TEST(PictureRuns, ShortRunsKeepTheirOrderAndTheLastPixelNeverJoinsARun) {
    // 5 reds, 2 greens, then the last three pixels blue: two join, the last stands alone.
    const Bytes file = pictureFile(
        [](std::size_t i) { return i < 5   ? 0x0000FFu
                                   : i < 7 ? 0x00FF00u
                                           : 0xFF0000u; }, 10);
    EXPECT_EQ(runsOf(compressed(file)),
              (std::vector<PixelRun>{{5, 0x0000FF}, {2, 0x00FF00}, {2, 0xFF0000}, {1, 0xFF0000}}));
}

TEST(PictureRuns, EveryPictureDecodesToExactlyItsBytes) {
    // The multiplier is odd, so its products modulo 2^24 are distinct for all 76800 indices.
    // Stripes of 300 exceed the largest count and have to be split, the first into 255 and 45.
    const std::vector<std::pair<const char*, std::function<std::uint32_t(std::size_t)>>> cases = {
        {"every pixel differs",
         [](std::size_t i) { return static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF; }},
        {"stripes of 300", [](std::size_t i) { return (i / 300) % 2 ? 0x123456u : 0xABCDEFu; }},
        {"one odd last pixel", [](std::size_t i) { return i + 1 == pixels ? 0x010203u : 0u; }},
        {"alternating", [](std::size_t i) { return i % 2 ? 0xFFFFFFu : 0u; }},
    };
    for (const auto& [name, pixel] : cases) {
        SCOPED_TRACE(name);
        const Bytes file = pictureFile(pixel);
        const Bytes data = compressed(file);
        EXPECT_LE(data.size(), PictureRuns::largestCompressed(file.size(), header));
        const auto decoded = PictureRuns::expand(data.data(), data.size(), header, fileSize);
        // Has to hold before the result is dereferenced on the next line.
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, file);
    }
}

// The room a capture reserves for its runs: reached exactly when no pixel equals the next.
TEST(PictureRuns, APictureWhoseNeighboursAllDifferTakesTheLargestRoom) {
    // No two neighbours match, so every pixel costs a full record: 54 + 4 * 76800 is 307254 bytes.
    const Bytes file = pictureFile([](std::size_t i) { return i % 2 ? 0xFFFFFFu : 0u; });
    EXPECT_EQ(compressed(file).size(), PictureRuns::largestCompressed(file.size(), header));
    EXPECT_EQ(PictureRuns::largestCompressed(header, header), header) << "a file of its header alone";
}

TEST(PictureRuns, DataThatIsNotAWholePictureDoesNotDecode) {
    // Each variant below breaks one rule of this valid picture.
    const Bytes good = compressed(pictureFile([](std::size_t) { return 7u; }));
    // Cuts the last record to three bytes.
    Bytes partialRun(good.begin(), good.end() - 1);
    Bytes zeroCount = good;
    // The first byte after the header is the first run's count, and a count of zero is refused.
    zeroCount[header] = 0;
    Bytes tooLong = good;
    // A well-formed record, but one pixel more than the file size allows.
    tooLong.insert(tooLong.end(), {1, 0, 0, 0});
    // Removes the last record whole, leaving the picture one pixel short.
    Bytes tooShort(good.begin(), good.end() - 4);
    for (const Bytes* bad : {&partialRun, &zeroCount, &tooLong, &tooShort}) {
        EXPECT_FALSE(PictureRuns::expand(bad->data(), bad->size(), header, fileSize));
    }
    // Ten bytes do not even fill the header.
    EXPECT_FALSE(PictureRuns::expand(good.data(), 10, header, fileSize));
}

}  // namespace
