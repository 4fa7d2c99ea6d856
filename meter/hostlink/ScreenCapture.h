#pragma once
// One picture of the display for the host ("DI"): taken and compressed when the object is made,
// then handed out in slices of 500 bytes until the host frees it. Lives on the main thread, owned
// by the host-command manager; the display thread may draw meanwhile (no lock: a picture can show
// a frame partly drawn).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ScreenCapture {
public:
    static constexpr std::int32_t sliceSize = 500;
    static constexpr std::int32_t fileHeaderSize = 14;
    static constexpr std::int32_t infoHeaderSize = 40;
    static constexpr std::int32_t pixelBytes = 320 * 240 * 3;

    // What a slice of a capture that failed reads, and one past the picture.
    static constexpr const char* errorCapturingText = "? Error Capturing";
    static constexpr const char* sliceErrorText = "?SliceError";

    // Appends the pixel bytes of the picture (bottom-up rows of blue, green, red) to the picture
    // file begun in `pixels`. The display is the source; tests replace it to make a capture fail.
    using Grabber = std::function<void(std::vector<std::uint8_t>& pixels)>;
    // Returns the previous grabber; an empty one restores the display.
    static Grabber setGrabber(Grabber grabber);

    // Captures the display and compresses the picture. A capture that fails with a standard
    // exception leaves the object invalid (and prints so); an exception while compressing leaves
    // the constructor.
    ScreenCapture();
    // A capture that failed before it began (the caller could not make one).
    struct Failed {};
    explicit ScreenCapture(Failed);
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    bool isValid() const { return m_valid; }
    std::int32_t headerSize() const { return m_headerSize; }
    std::int32_t size() const { return m_size; }
    std::int32_t compressedSize() const { return m_compressedSize; }
    const std::vector<std::uint8_t>& compressed() const { return m_compressed; }

    // Slice k (0-based): 500 bytes of the compressed picture, the last slice padded with copies of
    // its final byte, then "\n". A slice of an invalid capture, or one outside the picture, is the
    // matching error text.
    std::string slice(std::int32_t k);

private:
    void capture();
    void compress();

    std::int32_t m_headerSize = 0;
    std::int32_t m_size = 0;
    std::int32_t m_compressedSize = 0;
    bool m_valid = false;
    std::string m_slice;
    std::vector<std::uint8_t> m_image;
    std::vector<std::uint8_t> m_compressed;
};
