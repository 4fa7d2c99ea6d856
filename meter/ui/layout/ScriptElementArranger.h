#pragma once
// Places one entry of a layout definition: works out its four edges (from the bounds, or from the
// layout elements its positions name with "Of"), asks for its size between them, and aligns a box
// of that size between the edges. Deriving classes say how an entry is measured and where a named
// layout element lies: the script layout for its entries, the display module for whole views.
// Nothing is clipped to the bounds, except that a "Menu"-aligned box is shifted back inside them.
//
// All rectangles are absolute (client coordinates of the layout's window), right and bottom
// excluded.

#include <optional>
#include <string>

#include "meter/ui/MenuLocation.h"
#include "meter/ui/ScriptRef.h"
#include "platform/gdi/GdiTypes.h"

namespace Ui {

class ScriptElementArranger {
public:
    virtual ~ScriptElementArranger() = default;

    // The size of the entry between the four edges (which may cross).
    virtual SIZE measure(int left, int top, int right, int bottom) = 0;
    // The absolute rectangle of the named layout element.
    virtual RECT rectOf(const std::wstring& name) = 0;

    // The entry's rectangle. `location` anchors "Menu" alignment ("'Menu' alignment is invalid
    // here" without one); it is empty when this returns.
    RECT arrange(const ScriptRef& entry, const RECT& bounds, std::optional<MenuLocation>& location);
};

}  // namespace Ui
