/*
 * Holds the pixels of the one screen and hands out copies of them. Access to the surface takes a
 * lock and counts writes, so a reader can poll the change count without locking. Plain copies and
 * PNG snapshots share one row copy, and encoding starts after the surface is released.
 */
#include "platform/user/Screen.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/gdi/PngFile.h"
#include "platform/gdi/Rects.h"

namespace platform::user {

class Screen::ScreenSurface final : public gdi::Surface {
public:
    ScreenSurface() : Surface(screenWidth, screenHeight, 32) {}
    void beginAccess() override { m_lock.lock(); }
    void endAccess(const RECT& written) override {
        // Counted before the unlock, so whoever takes the lock next already sees the new number.
        if (!gdi::isEmpty(written)) ++m_changes;
        m_lock.unlock();
    }
    std::uint64_t changes() const { return m_changes; }

private:
    std::recursive_mutex m_lock;
    std::atomic<std::uint64_t> m_changes{0};
};

Screen& Screen::instance() {
    static Screen screen;
    return screen;
}

Screen::Screen() : m_surface(std::make_shared<ScreenSurface>()) {}

std::shared_ptr<gdi::Surface> Screen::surface() { return m_surface; }

std::uint64_t Screen::changeCount() const { return m_surface->changes(); }

void Screen::copyPixels(std::vector<std::uint32_t>& into) {
    gdi::SurfaceAccess access(*m_surface);
    into.resize(static_cast<std::size_t>(screenWidth) * screenHeight);
    for (int y = 0; y < screenHeight; ++y) {
        // Rows are packed without gaps: row 2 starts at index 640.
        std::copy(m_surface->row(y), m_surface->row(y) + screenWidth,
                  into.begin() + static_cast<std::ptrdiff_t>(y) * screenWidth);
    }
}

std::vector<std::uint32_t> Screen::pixels() {
    std::vector<std::uint32_t> result;
    copyPixels(result);
    return result;
}

bool Screen::savePng(const std::string& path, std::string* error) {
    // Held through the encoding too, since every save reuses m_snapshot; drawing is held up just
    // for the copy.
    std::lock_guard lock(m_snapshotLock);
    copyPixels(m_snapshot);
    return gdi::savePng(path, screenWidth, screenHeight, m_snapshot, error);
}

void Screen::clear() {
    gdi::SurfaceAccess access(*m_surface);
    for (int y = 0; y < screenHeight; ++y) std::fill(m_surface->row(y), m_surface->row(y) + screenWidth, 0u);
    access.wrote(m_surface->bounds());
}

}  // namespace platform::user
