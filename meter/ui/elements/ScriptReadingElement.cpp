/*
 * Draws a number and its units in fonts chosen beforehand from sample texts. preferredSize fits
 * the fonts into m_fonts and draw only uses them, so an element has to be laid out before it is
 * painted. A changed text, unit or level repaints with the same fonts.
 */
#include "meter/ui/elements/ScriptReadingElement.h"

#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/Subscriptions.h"

namespace Ui {

ScriptReadingElement::ScriptReadingElement(std::wstring name, LayoutInterface* layout,
                                           ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptReadingElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_text = context().getKey<UiString>(definition[L"Text"]);
    m_units = context().getKey<UiString>(definition[L"Units"]);
    m_font = context().getKey<LOGFONTW>(definition[L"Font"]);
    m_unitsProportion = context().getKey<double>(definition[L"UnitsFontProportion"], 1.0);
    const ScriptRef fit = definition[L"Fit"];
    // Without a "Fit" sample the fonts suit the text current at layout. If that was "9.9", a later
    // "10.25" is drawn in the same size, so a script whose readings grow needs a sample.
    m_fit = fit.isPresent() ? context().getKey<UiString>(fit) : m_text;
    const ScriptRef unitsFit = definition[L"UnitsFit"];
    m_unitsFit = unitsFit.isPresent() ? context().getKey<UiString>(unitsFit) : m_units;
    m_level = context().getKey<double>(definition[L"ReadingLevel"], -1.0);
    m_levelColors.read(context(), definition[L"LevelColors"]);
    // The font, the proportion and the samples are not watched, because they count only in
    // preferredSize.
    m_connection =
        subscribe(context(), this, &ScriptReadingElement::invalidate, m_text, m_units, m_level);
}

SIZE ScriptReadingElement::preferredSize(HDC dc, int availableWidth, int availableHeight) {
    return m_fonts.fit(dc, currentValue(m_fit).text(), currentValue(m_unitsFit).text(),
                       currentValue(m_font), currentValue(m_unitsProportion), availableWidth,
                       availableHeight);
}

void ScriptReadingElement::draw(HDC dc, const RECT& rect) {
    const std::wstring number = currentValue(m_text).text();
    const std::wstring units = currentValue(m_units).text();
    const cegui::ScopedTextColor colour(
        dc, m_levelColors.colourFor(currentValue(m_level), foreColor()));
    const cegui::ScopedBkMode mode(dc, TRANSPARENT);
    // Setting the alignment the DC already has changes nothing yet; the guard is there to put it
    // back after the SetTextAlign calls below.
    const cegui::ScopedTextAlign alignment(dc, GetTextAlign(dc));
    cegui::SelectedObject font(dc);
    // Both texts stand on the units font's baseline, the units sample ending at the right edge.
    const LONG baseline = rect.bottom - m_fonts.baselineOffset();
    // Without units the number is centred across the whole box.
    if (units.empty()) {
        font.select(m_fonts.numberFont(), true);
        SetTextAlign(dc, TA_BASELINE | TA_CENTER);
        cegui::drawText(dc, number, POINT{rect.left + (rect.right - rect.left) / 2, baseline});
        return;
    }
    // The units start at this point and the number ends at it, so it stays put as digits come and
    // go. With the right edge at 200 and a units width of 40, both meet at 160.
    const POINT join{rect.right - m_fonts.unitsWidth(), baseline};
    font.select(m_fonts.unitsFont(), true);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    cegui::drawText(dc, units, join);
    font.select(m_fonts.numberFont(), true);
    SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
    cegui::drawText(dc, number, join);
}

}  // namespace Ui
