#pragma once
// The program's full-screen picture (bitmap 127, 320 x 240). A view that places it shows the
// picture over the whole display, whatever the element's own rectangle.

#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptImageElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::image;
    static constexpr WORD pictureBitmap = 127;

    ScriptImageElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;
};

}  // namespace Ui
