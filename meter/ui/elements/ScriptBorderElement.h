#pragma once
// A rectangle over the element's whole layout rectangle: an outline of "Thickness" pixels in the
// foreground colour, its inside painted in the background colour when "Filled". Layouts use it
// for frames and separators. Its preferred size is its thickness both ways.

#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptBorderElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::border;

    ScriptBorderElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

private:
    int thickness() const;

    // Neither is watched: a change shows at the element's next paint.
    ScriptContextPropertyKey<double> m_thickness;
    ScriptContextPropertyKey<bool> m_filled;
};

}  // namespace Ui
