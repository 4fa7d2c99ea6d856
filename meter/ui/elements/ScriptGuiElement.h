#pragma once
// The base of every display element a script layout places. Beside what the window layout knows
// of an element (GuiElement), it holds the element's name, its script context and owning layout,
// the properties every element has (ForeColor, BackColor, Layer, IsVisible, IsCollapsed,
// IsHCollapsed, IsVCollapsed), the keys it answers and its preferred size.
//
// The layout constructs an element, calls loadProperties with its definition, reads keyMask,
// sizes it with layoutSize and adds it to its window layout. Later property changes reach the
// element only through the subscriptions it made; a subscription's callback asks the layout for
// a repaint, and drawing only reads state. Everything runs on the "UI" thread.

#include <string>

#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptContextOnChangedConnection.h"
#include "meter/ui/ScriptContextPropertyKey.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/cegui/GuiElement.h"
#include "meter/ui/elements/ElementKinds.h"
#include "platform/gdi/Gdi.h"

namespace Ui {

class LayoutInterface;

class ScriptGuiElement : public GuiElement {
public:
    // Bit n for key index n (0 "SoftKey1" ... 9 "Power").
    using KeyMask = unsigned;

    ScriptGuiElement(std::wstring name, LayoutInterface* layout, ScriptContext* context,
                     int layerMask, bool animated);
    // Layer mask 2 when animated, else 1.
    ScriptGuiElement(std::wstring name, LayoutInterface* layout, ScriptContext* context,
                     bool animated);
    // The kind's own layers and ticks.
    ScriptGuiElement(std::wstring name, LayoutInterface* layout, ScriptContext* context,
                     const ElementKind& kind);
    ~ScriptGuiElement() override = default;

    int layer() override { return m_layer; }
    // False when collapsed either way, else the IsVisible property.
    bool isVisible() override;

    // Reads the common properties; every element overrides it and calls this first.
    virtual void loadProperties(const ScriptRef& definition);
    virtual KeyMask keyMask();
    // Called only for keys of the mask, while the element is visible.
    virtual void handleKey(int keyIndex);
    virtual SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) = 0;

    // The preferred size, with no width when collapsed horizontally and no height when collapsed
    // vertically. The layout sizes elements only through it.
    SIZE layoutSize(HDC dc, int availableWidth, int availableHeight);

    // Repaints the whole element in every layer it draws in.
    void invalidate();
    // Repaints the element in the foreground layer only (data that changed over a steady
    // background).
    void invalidateForeground();

    const std::wstring& name() const { return m_name; }
    bool isHCollapsed() const { return m_hCollapsed; }
    bool isVCollapsed() const { return m_vCollapsed; }

protected:
    ScriptContext& context() const { return *m_context; }
    LayoutInterface& layout() const { return *m_layout; }
    COLORREF foreColor() const { return currentValue(m_foreColor); }
    COLORREF backColor() const { return currentValue(m_backColor); }

    // A subscription that runs one of the element's own operations on every change of `key`.
    template <class T, class Element>
    ScriptContextOnChangedConnection connectTo(const ScriptContextPropertyKey<T>& key,
                                               void (Element::*handler)()) {
        Element* self = static_cast<Element*>(this);
        return m_context->connect(key, [self, handler] { (self->*handler)(); });
    }

private:
    std::wstring m_name;
    ScriptContextPropertyKey<DWORD> m_foreColor;
    ScriptContextPropertyKey<DWORD> m_backColor;
    ScriptContextPropertyKey<bool> m_isVisible;
    ScriptContext* m_context;
    LayoutInterface* m_layout;
    int m_layer;
    ScriptContextOnChangedConnection m_isVisibleConnection;
    bool m_hCollapsed = false;
    bool m_vCollapsed = false;
};

}  // namespace Ui
