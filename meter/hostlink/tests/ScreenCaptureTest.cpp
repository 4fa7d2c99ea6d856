/*
 * Checks a screen capture from the drawn pixels to the slices handed out. The tests draw through
 * the GDI calls, construct a ScreenCapture, expand its compressed data back into a bitmap file and
 * compare that with the screen's own pixels. The screen and the capture's grabber are shared by
 * the whole process, so the fixture clears the one and the failure test puts back the other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "meter/hostlink/PictureRuns.h"
#include "meter/hostlink/ScreenCapture.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Debug.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"

namespace {

using platform::kernel::DebugCapture;
using platform::user::Screen;

// Lowest byte first: 36 84 03 00 (hex) reads as 0x38436, which is 230454. The size may be at most
// 4, the width of the result.
std::uint32_t readLe(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= std::uint32_t(bytes[at + i]) << (8 * i);
    return value;
}

class ScreenCaptureTest : public testing::Test {
protected:
    void SetUp() override { Screen::instance().clear(); }
    void TearDown() override { Screen::instance().clear(); }

    // Stripes, a box and single pixels, with the picture's last pixel (top right) a colour of its
    // own.
    static void drawPattern() {
        HDC screen = GetDC(nullptr);
        // Sixteen stripes, 10 wide with gaps of 10. At the last one, x = 300, the colour is (225,
        // 30, 90), so no component leaves 0 to 255.
        for (int x = 0; x < 320; x += 20) {
            HBRUSH brush = CreateSolidBrush(RGB(x * 3 / 4, 255 - x * 3 / 4, 90));
            RECT stripe{x, 0, x + 10, 240};
            FillRect(screen, &stripe, brush);
            DeleteObject(brush);
        }
        for (int i = 0; i < 240; ++i)
            SetPixel(screen, i, i, RGB(i, 2 * i % 256, 3 * i % 256));
        SetPixel(screen, 319, 0, RGB(1, 2, 3));
        ReleaseDC(nullptr, screen);
    }

    // The file is 54 header bytes plus 320 * 240 * 3 = 230400 pixel bytes. A failed expansion
    // yields an empty vector, so callers check the size before they index.
    static std::vector<std::uint8_t> decoded(const ScreenCapture& capture) {
        const auto& data = capture.compressed();
        auto file = PictureRuns::expand(data.data(), data.size(), 54, 230454);
        EXPECT_TRUE(file);
        return file ? *file : std::vector<std::uint8_t>{};
    }
};

TEST_F(ScreenCaptureTest, APictureIsAWholeScreenBitmapFile) {
    ScreenCapture capture;
    ASSERT_TRUE(capture.isValid());
    EXPECT_EQ(capture.size(), 230454);
    EXPECT_EQ(capture.headerSize(), 54);
    const auto file = decoded(capture);
    ASSERT_EQ(file.size(), 230454u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // Pairs of byte offset and expected value. The positive height at 22 marks the rows as
    // bottom-up, and a row of 960 bytes is a multiple of 4 and needs no padding.
    const std::vector<std::pair<std::size_t, std::uint32_t>> fields = {
        {2, 230454}, {10, 54}, {14, 40}, {18, 320}, {22, 240}, {34, 230400}, {30, 0}, {46, 0}};
    for (const auto& [at, value] : fields)
        EXPECT_EQ(readLe(file, at, 4), value) << "offset " << at;
    EXPECT_EQ(readLe(file, 26, 2), 1u);
    EXPECT_EQ(readLe(file, 28, 2), 24u);
}

TEST_F(ScreenCaptureTest, ThePixelsAreThoseTheScreenShows) {
    drawPattern();
    const std::vector<std::uint32_t> shown = Screen::instance().pixels();
    ScreenCapture capture;
    const auto file = decoded(capture);
    ASSERT_EQ(file.size(), 230454u);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Bottom-up rows of blue, green, red.
            const std::size_t at = 54 + (static_cast<std::size_t>(239 - y) * 320 + x) * 3;
            // For the top right pixel (319, 0) the offset is 54 + (239 * 320 + 319) * 3 = 230451,
            // the last three bytes of the file.
            const COLORREF colour = RGB(file[at + 2], file[at + 1], file[at]);
            ASSERT_EQ(colour, shown[static_cast<std::size_t>(y) * 320 + x]) << x << "," << y;
        }
    }
    // A run ends in three colour bytes, so the fourth byte from the end is the count of the last
    // run.
    EXPECT_EQ(capture.compressed()[capture.compressed().size() - 4], 1)
        << "the last pixel is a run of its own";
}

TEST_F(ScreenCaptureTest, SlicesCoverThePictureAndTheLastIsPaddedWithItsFinalByte) {
    drawPattern();
    ScreenCapture capture;
    const auto& data = capture.compressed();
    // Rounded up: 500 bytes make one slice, 501 make two.
    const std::int32_t count = (capture.compressedSize() + 499) / 500;
    // With an exact multiple of 500 there would be no padding to check below.
    ASSERT_NE(capture.compressedSize() % 500, 0)
        << "the pattern should leave a partly filled last slice";
    std::string joined;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::string slice = capture.slice(k);
        ASSERT_EQ(slice.size(), 501u);
        ASSERT_EQ(slice.back(), '\n');
        joined += slice.substr(0, 500);
    }
    EXPECT_EQ(joined.compare(0, data.size(), std::string(data.begin(), data.end())), 0);
    EXPECT_EQ(joined.substr(data.size()),
              std::string(joined.size() - data.size(), static_cast<char>(data.back())));
    // Valid indexes run from 0 to count - 1, so these are the nearest ones outside on both sides.
    EXPECT_EQ(capture.slice(count), "?SliceError");
    EXPECT_EQ(capture.slice(-1), "?SliceError");
}

TEST_F(ScreenCaptureTest, PrintsItsSizesAndEachSlice) {
    // Must exist before the capture, whose constructor already prints the sizes.
    DebugCapture debug;
    ScreenCapture capture;
    capture.slice(1);
    EXPECT_TRUE(debug.contains(L"fileHeader=14  BITMAPINFOHEADER=40 biSizeImage=230400  \r\n"));
    EXPECT_TRUE(debug.contains(L"StartImagePos=54 buffer Size =230454\r\n"));
    EXPECT_TRUE(debug.contains(L"slice=1 0 \r\n"));
}

TEST_F(ScreenCaptureTest, ACaptureThatFailsIsInvalidAndEverySliceSaysSo) {
    auto previous =
        ScreenCapture::setGrabber([](std::vector<std::uint8_t>&) { throw std::bad_alloc(); });
    DebugCapture debug;
    ScreenCapture capture;
    // Put back before the checks, so that later captures do not throw as well.
    ScreenCapture::setGrabber(previous);
    EXPECT_FALSE(capture.isValid());
    EXPECT_TRUE(debug.contains(L"exception New ScreenCapture\r\n"));
    EXPECT_FALSE(debug.contains(L"StartImagePos"));
    // A failed capture has its own text, different from the one for an index out of range.
    EXPECT_EQ(capture.slice(0), "? Error Capturing");
    EXPECT_EQ(capture.compressedSize(), 0);
}

}  // namespace
