#pragma once
// The main measurement reading: a number and its units side by side on one baseline, in the
// largest fonts in which the sample texts ("Fit", "UnitsFit") fit the box, coloured by the reading
// level. The fonts are made when the element is laid out, so a new reading only repaints.

#include <vector>

#include "meter/ui/UiString.h"
#include "meter/ui/elements/LevelColors.h"
#include "meter/ui/elements/ReadingFonts.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptReadingElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::reading;

    ScriptReadingElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    const ReadingFonts& fonts() const { return m_fonts; }

private:
    COLORREF levelColor() const;

    ReadingFonts m_fonts;
    ScriptContextPropertyKey<UiString> m_text;
    ScriptContextPropertyKey<UiString> m_units;
    ScriptContextPropertyKey<LOGFONTW> m_font;
    ScriptContextPropertyKey<double> m_unitsProportion;
    ScriptContextPropertyKey<UiString> m_fit;
    ScriptContextPropertyKey<UiString> m_unitsFit;
    ScriptContextPropertyKey<double> m_level;
    ScriptContextOnChangedConnection m_connection;
    LevelColors m_levelColors;
};

}  // namespace Ui
