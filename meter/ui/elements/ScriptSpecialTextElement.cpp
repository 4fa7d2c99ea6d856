/*
 * Paints one line of text on a box that follows the text's extent and, while flashing, leaves the
 * painting out on alternate ticks. loadProperties fetches the keys and the font that draw and
 * preferredSize select, so it has to run before either of them. tick flips the phase, draw paints
 * in phase 1 alone, and onFlashChanged brings the phase back to 1 when flashing ends.
 */
#include "meter/ui/elements/ScriptSpecialTextElement.h"

#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"

namespace Ui {

ScriptSpecialTextElement::ScriptSpecialTextElement(std::wstring name, LayoutInterface* layout,
                                                   ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptSpecialTextElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_text = context().getKey<UiString>(definition[L"Text"]);
    // The font is fixed once loaded.
    m_labelFont.emplace(currentValue(context().getKey<LOGFONTW>(definition[L"Font"])));
    const ScriptRef fit = definition[L"Fit"];
    // Without a "Fit" sample the text itself sets the preferred size.
    m_fit = fit.isPresent() ? context().getKey<UiString>(fit) : m_text;
    m_flash = context().getKey<bool>(definition[L"Flash"], false);
    m_flashing = currentValue(m_flash);
    m_flashConnection = connectTo(m_flash, &ScriptSpecialTextElement::onFlashChanged);
    m_textConnection = connectTo(m_text, &ScriptSpecialTextElement::invalidate);
    m_phase = 1;
}

void ScriptSpecialTextElement::onFlashChanged() {
    m_flashing = currentValue(m_flash);
    // A label that stops flashing in its hidden phase is shown again at once; it would otherwise
    // stay hidden until it flashes next.
    if (!m_flashing && m_phase != 1) {
        m_phase = 1;
        invalidate();
    }
}

void ScriptSpecialTextElement::tick(bool& needsRedraw) {
    if (!m_flashing)
        return;
    m_phase = (m_phase + 1) % 2;
    needsRedraw = true;
}

void ScriptSpecialTextElement::draw(HDC dc, const RECT& rect) {
    const std::wstring text = currentValue(m_text).text();
    // In the hidden phase the box is left out along with the text, so whatever lies behind the
    // label shows.
    if (text.empty() || m_phase != 1)
        return;
    const cegui::ScopedTextColor textColour(dc, foreColor());
    const cegui::ScopedTextAlign alignment(dc, TA_LEFT | TA_TOP);
    const cegui::ScopedBkColor backColour(dc, backColor());
    const cegui::SelectedObject font(dc, m_labelFont->handleRef());
    const SIZE extent = cegui::textExtent(dc, text);
    // The box follows the text, one pixel of margin on either side, whatever the rectangle.
    const RECT box{rect.left, rect.top, rect.left + extent.cx + 2, rect.top + extent.cy};
    cegui::drawText(dc, text, POINT{rect.left + 1, rect.top}, ETO_OPAQUE | ETO_CLIPPED, box);
}

SIZE ScriptSpecialTextElement::preferredSize(HDC dc, int, int) {
    const cegui::SelectedObject font(dc, m_labelFont->handleRef());
    const SIZE extent = cegui::textExtent(dc, currentValue(m_fit).text());
    // The same two extra pixels of width as the box in draw: a sample measuring 40 by 12 gives 42
    // by 12.
    return SIZE{extent.cx + 2, extent.cy};
}

}  // namespace Ui
