/*
 * Blits a bitmap resource straight onto the screen DC, without a window.
 */
#include "meter/ui/cegui/StartupPicture.h"

#include "meter/ui/cegui/Bitmap.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/dcDraw.h"
#include "platform/user/Windows.h"

namespace Ui {

void showStartupPicture() {
    cegui::Bitmap picture(101);
    HDC screen = GetDC(nullptr);
    {
        // The block ends the memory DC before the screen DC and picture go.
        cegui::MemoryDc memory(screen, picture);
        cegui::bitBlt(screen, RECT{0, 0, 320, 240}, memory, POINT{0, 0}, SRCCOPY);
    }
    ReleaseDC(nullptr, screen);
}

}  // namespace Ui
