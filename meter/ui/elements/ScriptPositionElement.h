#pragma once
// Where a beam falls on a position-sensing head: the square plot with an X marker at the reading
// ("ReadingX", "ReadingY") and, when the beam size ("ReadingSize") is known, a filled spot of that
// diameter under it. With "ShowCenter" on and a centre given, the crosshair becomes the circle's
// chords through the centre, the labels go, and readings are shown relative to the centre. The
// centre is taken only when one of its properties changes after loading.

#include <limits>

#include "meter/ui/elements/ScriptPlotElement.h"

namespace Ui {

class ScriptPositionElement : public ScriptPlotElement {
public:
    static constexpr const ElementKind& kind = elementKinds::position;

    ScriptPositionElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void drawBackground(HDC dc, const RECT& rect) override;
    void drawForeground(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

private:
    bool hasCentre() const {
        return m_centerOn && !std::isnan(m_centerX) && !std::isnan(m_centerY);
    }
    void onCenterChanged();

    // The scales as the last foreground drawing read them; the centre's chords use them.
    PositionPlot::Scales m_scales;
    ScriptContextPropertyKey<double> m_readingXKey;
    ScriptContextPropertyKey<double> m_readingYKey;
    ScriptContextPropertyKey<double> m_readingSizeKey;
    ScriptContextOnChangedConnection m_readingConnection;
    ScriptContextPropertyKey<bool> m_showCenter;
    ScriptContextPropertyKey<double> m_centerXKey;
    ScriptContextPropertyKey<double> m_centerYKey;
    ScriptContextOnChangedConnection m_centerConnection;
    bool m_centerOn = false;
    double m_centerX = std::numeric_limits<double>::quiet_NaN();
    double m_centerY = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace Ui
