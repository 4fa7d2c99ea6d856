// The memory of large surfaces: buffers carved from shared blocks, handed on when given back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/PixelMemory.h"

namespace {

using platform::gdi::PixelMemory;

constexpr std::size_t screenBytes = 320 * 240 * 4;

bool overlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
    const auto* x = static_cast<const std::uint8_t*>(a);
    const auto* y = static_cast<const std::uint8_t*>(b);
    return x < y + bBytes && y < x + aBytes;
}

TEST(PixelMemory, BuffersAreApartAlignedAndHandedOnWhenGivenBack) {
    PixelMemory memory;
    std::vector<void*> taken;
    for (int i = 0; i < 8; ++i) {
        void* buffer = memory.take(screenBytes);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 4096, 0u);
        for (void* other : taken) EXPECT_FALSE(overlap(buffer, screenBytes, other, screenBytes));
        // Every byte is ours to write.
        std::fill_n(static_cast<std::uint8_t*>(buffer), screenBytes, std::uint8_t{0xA5});
        taken.push_back(buffer);
    }
    // Given back, a buffer serves the next request it holds: one of its size, or a smaller one.
    memory.giveBack(taken[3]);
    EXPECT_EQ(memory.take(screenBytes), taken[3]);
    memory.giveBack(taken[5]);
    EXPECT_EQ(memory.take(screenBytes - 2 * 4096), taken[5]);
    // A buffer larger than a block has blocks of its own.
    const std::size_t large = 3 * PixelMemory::blockBytes;
    void* huge = memory.take(large);
    ASSERT_NE(huge, nullptr);
    for (void* other : taken) EXPECT_FALSE(overlap(huge, large, other, screenBytes));
    std::fill_n(static_cast<std::uint8_t*>(huge), large, std::uint8_t{0x5A});
    memory.giveBack(huge);
    EXPECT_EQ(memory.take(2 * PixelMemory::blockBytes), huge);
    EXPECT_EQ(memory.blockCount(), 3u);  // two for the eight screens, one mapping for the large buffer
}

TEST(PixelMemory, SurfacesMadeAgainAndAgainTakeNoNewBlocks) {
    const auto makeAndDrop = [] {
        for (int i = 0; i < 6; ++i) {
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bitmap = CreateCompatibleBitmap(dc, 320, 240);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
    };
    makeAndDrop();
    const std::size_t blocks = PixelMemory::instance().blockCount();
    for (int round = 0; round < 20; ++round) makeAndDrop();
    EXPECT_EQ(PixelMemory::instance().blockCount(), blocks);
}

// A new bitmap is black even when its memory held another picture, on whichever thread it was.
TEST(PixelMemory, ANewBitmapIsBlackWhateverItsMemoryHeldBefore) {
    std::thread([] {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 320, 240);
        HGDIOBJ old = SelectObject(dc, bitmap);
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        const RECT all{0, 0, 320, 240};
        FillRect(dc, &all, white);
        DeleteObject(white);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }).join();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 320, 240);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < 240; y += 3) {
        for (int x = 0; x < 320; x += 3) ASSERT_EQ(GetPixel(dc, x, y), RGB(0, 0, 0)) << x << "," << y;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace
