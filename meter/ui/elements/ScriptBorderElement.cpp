/*
 * Paints the element as a single GDI rectangle, whose pen draws the outline and whose brush
 * decides the inside. Both are made anew from the current property values at each paint, and the
 * same truncated thickness serves the pen and the preferred size.
 */
#include "meter/ui/elements/ScriptBorderElement.h"

#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"

namespace Ui {

ScriptBorderElement::ScriptBorderElement(std::wstring name, LayoutInterface* layout,
                                         ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptBorderElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_thickness = context().getKey<double>(definition[L"Thickness"], 1.0);
    m_filled = context().getKey<bool>(definition[L"Filled"], false);
}

int ScriptBorderElement::thickness() const {
    // A fraction is dropped, so 2.9 gives 2.
    return ScriptTypes::truncateToInt(currentValue(m_thickness));
}

void ScriptBorderElement::draw(HDC dc, const RECT& rect) {
    cegui::SelectedObject pen(dc, CreatePen(PS_SOLID, thickness(), foreColor()), false);
    cegui::SelectedObject brush(dc);
    if (currentValue(m_filled)) {
        brush.select(CreateSolidBrush(backColor()), false);
    } else {
        // Rectangle fills its inside with whatever brush is selected, so an unfilled border needs
        // the null brush to keep what lies beneath.
        brush.select(GetStockObject(NULL_BRUSH), true);
    }
    cegui::rectangle(dc, rect);
}

SIZE ScriptBorderElement::preferredSize(HDC, int, int) {
    const int t = thickness();
    return SIZE{t, t};
}

}  // namespace Ui
