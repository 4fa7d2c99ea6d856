#pragma once
// What a window layout needs of the window that shows it: its size, a repaint of what the layout
// has pending, and screen coordinates. Ui::Window is its one implementation.

#include "platform/gdi/GdiTypes.h"

namespace Ui {

class WindowInterface {
public:
    virtual SIZE clientSize() = 0;
    // Repaints the pending background into the window's own surface and invalidates the pending
    // foreground on the screen.
    virtual void update() = 0;
    virtual POINT clientToScreen(POINT point) = 0;

protected:
    ~WindowInterface() = default;
};

}  // namespace Ui
