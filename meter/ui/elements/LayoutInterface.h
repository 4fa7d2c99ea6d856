#pragma once
// What an element may ask of the layout that owns it: repaints, screen coordinates and the
// layout's colours, which are the defaults of every element's own. The script layout is its one
// implementation.

#include "meter/ui/ScriptContextPropertyKey.h"
#include "platform/gdi/GdiTypes.h"

namespace Ui {

class ScriptGuiElement;

class LayoutInterface {
public:
    // The element's whole rectangle, in every layer it draws in.
    virtual void invalidateElement(ScriptGuiElement* element) = 0;
    // A part of the element (relative to its top-left corner), in the foreground layer.
    virtual void invalidateElementRect(ScriptGuiElement* element, const RECT& rect) = 0;
    // The element's rectangle, in the foreground layer only.
    virtual void invalidateElementForeground(ScriptGuiElement* element) = 0;
    // A point relative to the element's top-left corner, in screen coordinates.
    virtual POINT elementToScreen(ScriptGuiElement* element, POINT point) = 0;
    virtual ScriptContextPropertyKey<DWORD> backColor() = 0;
    virtual ScriptContextPropertyKey<DWORD> foreColor() = 0;

protected:
    ~LayoutInterface() = default;
};

}  // namespace Ui
