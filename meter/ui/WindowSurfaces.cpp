/*
 * Lease takes its bitmap from the calling thread's pool and gives it back to the pool of the
 * thread that destroys it, so both must be the same thread. Kept surfaces match by exact size,
 * while the frame is one bitmap that grows and is reused.
 */
#include "meter/ui/WindowSurfaces.h"

#include <algorithm>

#include "meter/ui/cegui/ScreenDc.h"

namespace Ui {

namespace {

HBITMAP newBitmap(SIZE size) { return CreateCompatibleBitmap(cegui::ScreenDc(), size.cx, size.cy); }

}  // namespace

WindowSurfaces::Lease::Lease(SIZE size)
    : m_size(size), m_bitmap(WindowSurfaces::ofThisThread().take(size)) {}

WindowSurfaces::Lease::~Lease() { WindowSurfaces::ofThisThread().giveBack(m_bitmap, m_size); }

WindowSurfaces& WindowSurfaces::ofThisThread() {
    thread_local WindowSurfaces surfaces;
    return surfaces;
}

WindowSurfaces::~WindowSurfaces() {
    for (const Kept& kept : m_kept) DeleteObject(kept.bitmap);
    if (m_frame) DeleteObject(m_frame);
}

HBITMAP WindowSurfaces::take(SIZE size) {
    // The one given back last: the most likely to be of the next view's size.
    const auto found = std::find_if(m_kept.rbegin(), m_kept.rend(), [size](const Kept& kept) {
        return kept.size.cx == size.cx && kept.size.cy == size.cy;
    });
    if (found == m_kept.rend()) return newBitmap(size);
    const HBITMAP bitmap = found->bitmap;
    // base() of a reverse iterator points one past its element, hence the next: with three kept
    // and the last one found, this erases index 2.
    m_kept.erase(std::next(found).base());
    return bitmap;
}

void WindowSurfaces::giveBack(HBITMAP bitmap, SIZE size) {
    if (m_kept.size() == keptCount) {
        DeleteObject(m_kept.front().bitmap);
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back(Kept{size, bitmap});
}

HBITMAP WindowSurfaces::frame(SIZE size) {
    if (m_frame && size.cx <= m_frameSize.cx && size.cy <= m_frameSize.cy) return m_frame;
    if (m_frame) DeleteObject(m_frame);
    // Each side grows separately: 800 x 600 asked for 600 x 1000 becomes 800 x 1000. Growing ends
    // the handle returned earlier.
    m_frameSize = SIZE{std::max(size.cx, m_frameSize.cx), std::max(size.cy, m_frameSize.cy)};
    m_frame = newBitmap(m_frameSize);
    return m_frame;
}

}  // namespace Ui
