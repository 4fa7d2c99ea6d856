#include "meter/ui/elements/ScriptImageElement.h"

#include "meter/ui/ScreenGeometry.h"
#include "meter/ui/cegui/Bitmap.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/elements/LayoutInterface.h"

namespace Ui {

ScriptImageElement::ScriptImageElement(std::wstring name, LayoutInterface* layout,
                                       ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptImageElement::draw(HDC dc, const RECT& rect) {
    // The picture covers the whole screen. It is drawn into the window's own surface, where the
    // screen's top-left corner lies as far up and left of the element's corner as the element's
    // corner lies from it on the screen; drawn straight onto the screen it would be painted over
    // by the window's next paint.
    const POINT onScreen = layout().elementToScreen(this, POINT{0, 0});
    const LONG left = rect.left - onScreen.x;
    const LONG top = rect.top - onScreen.y;
    const cegui::Bitmap picture(pictureBitmap);
    const cegui::MemoryDc source(dc, picture);
    cegui::bitBlt(dc, RECT{left, top, left + screenWidth, top + screenHeight}, source, POINT{0, 0},
                  SRCCOPY);
}

SIZE ScriptImageElement::preferredSize(HDC, int, int) {
    return SIZE{screenWidth, screenHeight};
}

}  // namespace Ui
