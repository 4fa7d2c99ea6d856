#pragma once
// The surfaces of the display's windows, kept from one view to the next. Every view builds windows
// of its own, and every window needs a surface that holds its background and, whenever it paints,
// a frame to compose the picture in. Made new each time, these screen-sized surfaces were mapped,
// faulted in page by page and zero-filled at every switch of the screen, only to be painted over:
// a window paints its whole background into its surface when it gets its layout, and a paint
// copies the whole part it repaints into the frame before it draws there. So their old pixels
// never show, and here a new window takes the surface that an earlier window of its size gave
// back, and every paint borrows the one frame.
//
// One per thread: windows, and so their surfaces, belong to the thread that made them (the "UI"
// thread in the program).

#include <vector>

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"

namespace Ui {

class WindowSurfaces : boost::noncopyable {
public:
    // How many surfaces given back are kept: those of a view and its menu panel, with overlays.
    static constexpr std::size_t keptCount = 6;

    // A surface taken for the life of its owner and given back when the owner ends.
    class Lease : boost::noncopyable {
    public:
        explicit Lease(SIZE size);
        ~Lease();
        HBITMAP bitmap() const { return m_bitmap; }

    private:
        SIZE m_size;
        HBITMAP m_bitmap;
    };

    static WindowSurfaces& ofThisThread();
    ~WindowSurfaces();

    // A bitmap of `size` compatible with the screen, the caller's until it gives it back: one
    // given back before (holding what its last user left) when there is one, else a new one.
    HBITMAP take(SIZE size);
    // Keeps `bitmap`, of `size`, for a later take; the one kept longest goes when too many are.
    void giveBack(HBITMAP bitmap, SIZE size);
    // The frame for one paint of at most `size`, kept here: at least as large as every paint so
    // far, so a paint confines itself to its part of it.
    HBITMAP frame(SIZE size);

private:
    struct Kept {
        SIZE size;
        HBITMAP bitmap;
    };

    WindowSurfaces() = default;

    std::vector<Kept> m_kept;  // the one given back longest ago first
    HBITMAP m_frame = nullptr;
    SIZE m_frameSize{0, 0};
};

}  // namespace Ui
