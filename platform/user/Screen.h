#pragma once
// The display: one 320 x 240 surface that windows and screen DCs draw on, shared by every thread
// (the display thread draws, the host link copies it, a display backend shows it). Each drawing
// call holds the screen's lock while it touches the pixels.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/Surface.h"

namespace platform::user {

constexpr int screenWidth = 320;
constexpr int screenHeight = 240;

class Screen {
public:
    static Screen& instance();

    std::shared_ptr<gdi::Surface> surface();
    // Grows whenever a drawing call writes to the screen.
    std::uint64_t changeCount() const;
    // The pixels (COLORREF values), row by row from the top.
    std::vector<std::uint32_t> pixels();
    // Writes the screen as an RGB PNG; false when the file cannot be written.
    bool savePng(const std::string& path, std::string* error = nullptr);
    // Paints the whole screen black (tests start from a known screen).
    void clear();

private:
    Screen();
    void copyPixels(std::vector<std::uint32_t>& into);

    class ScreenSurface;
    std::shared_ptr<ScreenSurface> m_surface;
    // The picture a snapshot encodes, kept from one snapshot to the next: made new each time, its
    // 300 KB were faulted in page by page again at every save.
    std::mutex m_snapshotLock;
    std::vector<std::uint32_t> m_snapshot;
};

}  // namespace platform::user
