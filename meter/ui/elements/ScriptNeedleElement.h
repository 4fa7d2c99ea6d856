#pragma once
// An analogue gauge: an arc-shaped scale with ticks and labels from "ScaleMin" at the left end to
// "ScaleMax" at the right, a needle swinging from a pivot below the element to show "Value", and
// an optional persistence trace that keeps every needle position since it was last cleared. The
// gauge is the display's width and one of three fixed heights, the tallest that fits the offer.
// A new scale (not the same one sent again) starts a fresh trace. "Value" follows the screen's
// refreshes, and readings may come and go between two of them: "LowestValue" and
// "HighestValue" put the extremes of those on the trace too, as they change.
//
// The scale is the background layer; the needle (and the trace, copied from a surface that
// holds the scale and every recorded needle) the foreground layer, so a new value repaints only
// the foreground. "Value", "ShowPersistence" and the extremes act only when they change after
// loading.

#include <limits>

#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/elements/NeedleGeometry.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptNeedleElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::needle;

    ScriptNeedleElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void drawBackground(HDC dc, const RECT& rect) override;
    void drawForeground(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    const NeedleGeometry& geometry() const { return *m_geometry; }
    bool isPersistenceOn() const { return m_persistenceOn; }

private:
    void onScaleChanged();
    void onValueChanged();
    void onExtremesChanged();
    void onShowPersistenceChanged();
    void clearPersistence();
    // A needle at `value` on the trace (none for a value that is not a number).
    void recordPersistence(double value);
    // The needle at `value`, in coordinates whose origin is the pivot.
    void drawNeedle(HDC dc, double value);
    void drawTicks(HDC dc, const std::vector<double>& values, int length, bool labelled,
                   int labelEvery);
    void drawLabel(HDC dc, double fraction, const std::wstring& text) const;

    const NeedleGeometry* m_geometry;
    ScriptContextPropertyKey<double> m_scaleMin;
    ScriptContextPropertyKey<double> m_scaleMax;
    ScriptContextOnChangedConnection m_scaleConnection;
    ScriptContextPropertyKey<NumberFormatter> m_needleFormatter;
    ScriptContextPropertyKey<double> m_value;
    ScriptContextOnChangedConnection m_valueConnection;
    ScriptContextPropertyKey<double> m_lowestValue;
    ScriptContextPropertyKey<double> m_highestValue;
    ScriptContextOnChangedConnection m_extremesConnection;
    ScriptContextPropertyKey<bool> m_showPersistence;
    ScriptContextOnChangedConnection m_showPersistenceConnection;
    ScriptContextPropertyKey<DWORD> m_persistColor;
    ScriptContextPropertyKey<DWORD> m_needleColor;
    ScriptContextPropertyKey<LOGFONTW> m_font;
    double m_currentMin = 0;
    double m_currentMax = 0;
    // No needle before "Value" first changes.
    double m_currentValue = std::numeric_limits<double>::quiet_NaN();
    bool m_persistenceOn = false;
    cegui::MemoryDc m_persistence;
    // The scale the trace was started on.
    double m_traceMin = std::numeric_limits<double>::quiet_NaN();
    double m_traceMax = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace Ui
