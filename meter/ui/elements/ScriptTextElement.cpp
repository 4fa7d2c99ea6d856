/*
 * Draws a text either wrapped or on one line in a font shrunk to the width. draw and preferredSize
 * both get their font from fontFor, so measuring and painting agree for the same text and width;
 * the first uses the text, the second the "Fit" sample. loadProperties has to run before them,
 * since it fetches the keys and composes the format flags.
 */
#include "meter/ui/elements/ScriptTextElement.h"

#include "meter/ui/cegui/DcColorSetting.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"

namespace Ui {

ScriptTextElement::ScriptTextElement(std::wstring name, LayoutInterface* layout,
                                     ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptTextElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_text = context().getKey<UiString>(definition[L"Text"]);
    // Of the keys fetched here the text alone gets a listener; fontFor takes the font's current
    // value at each call.
    m_textConnection = connectTo(m_text, &ScriptTextElement::invalidate);
    m_font = context().getKey<LOGFONTW>(definition[L"Font"]);
    const ScriptRef fit = definition[L"Fit"];
    m_fit = fit.isPresent() ? context().getKey<UiString>(fit) : m_text;
    m_shrink = context().getKey<bool>(definition[L"ShrinkToFit"], false);
    // The alignment and the wrapping are fixed once loaded.
    const UINT alignment =
        currentValue(context().getKey<cegui::DrawTextFormat>(definition[L"TextAlign"]));
    m_format = cegui::DrawTextFormat(currentValue(m_shrink) ? alignment & ~DT_WORDBREAK
                                                            : alignment | DT_WORDBREAK);
}

LOGFONTW ScriptTextElement::fontFor(HDC dc, const std::wstring& text, int width) const {
    LOGFONTW font = currentValue(m_font);
    if (currentValue(m_shrink)) {
        // The height alone is replaced, in a local copy, so the key's own font stays as it is.
        font.lfHeight = cegui::fitFontHeight(dc, font, text, width);
    }
    return font;
}

void ScriptTextElement::draw(HDC dc, const RECT& rect) {
    const std::wstring text = currentValue(m_text).text();
    // Declared before the selection that uses its handle, and so destroyed after it.
    cegui::Font font(fontFor(dc, text, rect.right - rect.left));
    cegui::TextColor textColor(dc, foreColor());
    cegui::BackgroundColor backgroundColor(dc, backColor());
    cegui::SelectedObject selection(dc, font.handleRef());
    // DT_NOPREFIX keeps an ampersand as a plain character instead of an underline mark;
    // preferredSize sets it too, so that the widths match.
    cegui::drawTextInRect(dc, text, rect, cegui::DrawTextFormat(m_format | DT_NOPREFIX));
}

SIZE ScriptTextElement::preferredSize(HDC dc, int availableWidth, int availableHeight) {
    const std::wstring text = currentValue(m_fit).text();
    cegui::Font font(fontFor(dc, text, availableWidth));
    cegui::SelectedObject selection(dc, font.handleRef());
    // DT_CALCRECT makes the call measure without painting.
    const RECT extent =
        cegui::drawTextInRect(dc, text, RECT{0, 0, availableWidth, availableHeight},
                              cegui::DrawTextFormat(m_format | DT_CALCRECT | DT_NOPREFIX));
    return SIZE{extent.right - extent.left, extent.bottom - extent.top};
}

}  // namespace Ui
