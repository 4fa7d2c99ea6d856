/*
 * Builds a bitmap file of the display in memory, run-length codes it and serves the result in text
 * slices. The constructor does the work in order: capture fills m_image, and compress turns that
 * into m_compressed and frees the image. An empty m_image after capture means failure; compress is
 * then skipped and m_valid stays false, which slice checks first. The pixels come from the display
 * unless a grabber has been set.
 */
#include "meter/hostlink/ScreenCapture.h"

#include <cstring>
#include <exception>
#include <memory>

#include "meter/core/FatalCheck.h"
#include "meter/core/FatalPolicy.h"
#include "meter/hostlink/PictureRuns.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/dcDraw.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Debug.h"
#include "platform/user/Windows.h"

namespace {

constexpr LONG width = 320;
constexpr LONG height = 240;

// A row takes 320 * 3 = 960 bytes, already a multiple of 4, so the bitmap needs no row padding and
// pixelBytes is the exact image size.
BITMAPINFOHEADER pictureInfo() {
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(BITMAPINFOHEADER);
    info.biWidth = width;
    info.biHeight = height;  // positive: bottom-up rows
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = ScreenCapture::pixelBytes;
    return info;
}

// The screen's DC for the length of one capture.
class ScreenDc {
public:
    ScreenDc() : m_dc(GetDC(nullptr)) {}
    ~ScreenDc() { ReleaseDC(nullptr, m_dc); }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
};

void grabDisplay(std::vector<std::uint8_t>& pixels) {
    BITMAPINFO info{};
    info.bmiHeader = pictureInfo();
    ScreenDc screen;
    void* bits = nullptr;
    HBITMAP section = checkWin32Result(
        CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0),
        "CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0)", "ScreenCapture", __LINE__);
    // The memory DC owns the section: the picture's bits live exactly as long as this copy.
    cegui::MemoryDc memory(screen, section, false);
    cegui::bitBlt(memory, RECT{0, 0, width, height}, screen, POINT{0, 0}, SRCCOPY);
    const auto* begin = static_cast<const std::uint8_t*>(bits);
    // Copied out while memory is still in scope, because bits points into the section that memory
    // owns.
    pixels.insert(pixels.end(), begin, begin + ScreenCapture::pixelBytes);
}

// One grabber shared by the whole program, created empty on first use; empty selects the display.
ScreenCapture::Grabber& currentGrabber() {
    static ScreenCapture::Grabber grabber;
    return grabber;
}

// Appends the record's bytes as they lie in memory, so Record must be a plain structure whose
// layout matches the file format.
template <class Record>
void appendRecord(std::vector<std::uint8_t>& out, const Record& record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    out.insert(out.end(), bytes, bytes + sizeof(Record));
}

}  // namespace

ScreenCapture::Grabber ScreenCapture::setGrabber(Grabber grabber) {
    Grabber previous = std::move(currentGrabber());
    currentGrabber() = std::move(grabber);
    return previous;
}

ScreenCapture::ScreenCapture() {
    // Room for 500 bytes and the newline, so filling a slice does not reallocate.
    m_slice.reserve(sliceSize + 3);
    capture();
    if (!m_image.empty()) {
        compress();
    }
}

// m_valid keeps its default of false, so slice answers with the capture error text.
ScreenCapture::ScreenCapture(Failed) {}

void ScreenCapture::capture() {
    try {
        const BITMAPINFOHEADER info = pictureInfo();
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;  // "BM"
        file.bfSize = fileHeaderSize + infoHeaderSize + pixelBytes;
        file.bfOffBits = fileHeaderSize + infoHeaderSize;
        m_image.clear();
        m_image.reserve(file.bfSize);
        appendRecord(m_image, file);
        appendRecord(m_image, info);
        // The pixels go straight behind the headers: a picture is copied once, not twice.
        if (currentGrabber()) {
            currentGrabber()(m_image);
        } else {
            grabDisplay(m_image);
        }
        // Makes the length agree with bfSize whatever a grabber appended: missing bytes become
        // zero and extra ones are cut.
        m_image.resize(file.bfSize);
        m_size = static_cast<std::int32_t>(file.bfSize);
        m_headerSize = static_cast<std::int32_t>(file.bfOffBits);
        NKDbgPrintfW(L"fileHeader=%d  BITMAPINFOHEADER=%d biSizeImage=%d  \r\n", fileHeaderSize,
                     infoHeaderSize, pixelBytes);
    } catch (const FatalStop&) {
        // Passed on ahead of the handler below, so a fatal stop is not taken for a failed capture.
        throw;
    } catch (const std::exception&) {
        NKDbgPrintfW(L"exception New ScreenCapture\r\n");
        // Also drops headers already written, since the constructor would compress an image that
        // is not empty.
        m_image.clear();
    }
}

// Needs the m_headerSize that capture sets. For a full picture the reserve is 54 + 76800 * 4 =
// 307254 bytes.
void ScreenCapture::compress() {
    m_compressed.clear();
    // Room for the worst picture, whose every pixel differs from the next: the runs never move.
    m_compressed.reserve(
        PictureRuns::largestCompressed(m_image.size(), static_cast<std::size_t>(m_headerSize)));
    NKDbgPrintfW(L"StartImagePos=%d buffer Size =%d\r\n", m_headerSize,
                 static_cast<int>(m_image.size()));
    PictureRuns::compress(m_image, static_cast<std::size_t>(m_headerSize), m_compressed);
    m_compressedSize = static_cast<std::int32_t>(m_compressed.size());
    // Only the compressed picture is kept between the host's requests.
    std::vector<std::uint8_t>().swap(m_image);
    m_valid = true;
}

std::string ScreenCapture::slice(std::int32_t k) {
    if (!m_valid) {
        return errorCapturingText;
    }
    // Multiplied in 64 bits, so a large k from the host cannot overflow before the range test.
    const std::int64_t start = std::int64_t{sliceSize} * k;
    NKDbgPrintfW(L"slice=%d %d \r\n", k, static_cast<int>(start - sliceSize));
    if (start >= m_compressedSize || k < 0) {
        return sliceErrorText;
    }
    m_slice.clear();
    // With 1203 compressed bytes, slice 2 holds bytes 1000 to 1202 and then 297 copies of the last
    // one; slice 3 would start at 1500 and gets the error text.
    for (std::int64_t p = start; p < start + sliceSize; ++p) {
        m_slice.push_back(static_cast<char>(p < m_compressedSize
                                                ? m_compressed[static_cast<std::size_t>(p)]
                                                : m_compressed.back()));
    }
    m_slice.push_back('\n');
    return m_slice;
}
