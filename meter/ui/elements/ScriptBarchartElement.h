#pragma once
// A reading as a horizontal bar over a linear scale. The scale (the minimum and maximum texts at
// the top corners, a baseline with ticks of three heights) is the background layer; the bar along
// the baseline, as long as the reading and coloured by its level, is the foreground layer, so a new
// reading repaints only the bar.

#include "meter/ui/UiString.h"
#include "meter/ui/elements/LevelColors.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptBarchartElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::barchart;
    static constexpr int margin = 7;
    static constexpr int barHeight = 8;
    static constexpr int majorTick = 11;
    static constexpr int middleTick = 7;
    static constexpr int minorTick = 4;

    ScriptBarchartElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void drawBackground(HDC dc, const RECT& rect) override;
    void drawForeground(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

private:
    LevelColors m_levelColors;
    ScriptContextPropertyKey<LOGFONTW> m_font;
    ScriptContextPropertyKey<double> m_scaleMin;
    ScriptContextPropertyKey<double> m_scaleMax;
    ScriptContextPropertyKey<UiString> m_scaleMinText;
    ScriptContextPropertyKey<UiString> m_scaleMaxText;
    ScriptContextPropertyKey<double> m_readingLevel;
    ScriptContextPropertyKey<double> m_value;
    ScriptContextOnChangedConnection m_scaleConnection;
    ScriptContextOnChangedConnection m_valueConnection;
};

}  // namespace Ui
