#pragma once
// The head's firmware loader: the meter's upgrade switches to it with "DL", checks and erases the
// flash, sets the first address and writes the image block by block ("WY" with 512 data bytes sent
// as high-byte-first words and their 16-bit sum), then restarts the application with "RS 8".
// Written blocks are kept by address so that tests can compare them with the image file.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sim::head {

// Blocks written since the last erase, by head address; each holds its 512 bytes in image order.
using FlashImage = std::map<std::uint32_t, std::vector<std::uint8_t>>;

struct LoaderOutcome {
    std::string reply;
    // "RS 8": the application starts (again).
    bool restartApplication = false;
    // The command takes this long (erasing the flash).
    std::uint32_t delayMs = 0;
};

class FirmwareLoader {
public:
    static constexpr std::size_t blockSize = 512;

    explicit FirmwareLoader(int version = 100) : m_version(version) {}

    // One command without its "$"; a line end may follow, and a block's bytes may be anything.
    LoaderOutcome execute(std::string_view command);

    const FlashImage& image() const { return m_image; }
    // False from an erase until a restart after blocks were written: a head in that state comes
    // up in its loader.
    bool applicationValid() const { return m_applicationValid; }
    // The application is damaged (a head that stopped in the middle of an upgrade).
    void invalidateApplication() { m_applicationValid = false; }
    void setEraseMs(std::uint32_t ms) { m_eraseMs = ms; }

private:
    LoaderOutcome writeBlock(std::string_view data);

    int m_version;
    std::uint32_t m_eraseMs = 2000;
    bool m_blank = false;
    bool m_applicationValid = true;
    std::uint32_t m_address = 0xA000;
    FlashImage m_image;
};

}  // namespace sim::head
