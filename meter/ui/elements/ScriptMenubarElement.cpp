#include "meter/ui/elements/ScriptMenubarElement.h"

#include <algorithm>
#include <climits>

#include "meter/core/StringManager.h"
#include "meter/ui/UiServices.h"
#include "meter/ui/cegui/DcColorSetting.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ElementDrawing.h"
#include "meter/ui/elements/LayoutInterface.h"

namespace Ui {

namespace {

namespace drawing = elementDrawing;

// The font height at which a caption fits its key; icons never decide it.
struct CalculateCaptionFontHeight {
    using result_type = int;
    HDC dc;
    const LOGFONTW& font;
    int width;

    int operator()(const std::wstring& text) const {
        return cegui::fitFontHeight(dc, font, text, width);
    }
    int operator()(const IconId&) const { return INT_MIN; }
};

// Draws a caption centred in its cell; returns what it covers.
struct DrawKeyCaption {
    using result_type = RECT;
    HDC dc;
    RECT cell;

    RECT operator()(const std::wstring& text) const {
        const SIZE extent = cegui::textExtent(dc, text);
        return drawing::drawText(dc, text, at(extent));
    }
    RECT operator()(const IconId& icon) const {
        return drawing::drawIcon(dc, icon.resourceId, at(drawing::iconSize(icon.resourceId)));
    }
    POINT at(SIZE extent) const {
        return POINT{drawing::centred(cell.left, cell.right, extent.cx),
                     drawing::centred(cell.top, cell.bottom, extent.cy)};
    }
};

}  // namespace

ScriptMenubarElement::ScriptMenubarElement(std::wstring name, LayoutInterface* layout,
                                           ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptMenubarElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_font = context().getKey<LOGFONTW>(definition[L"Font"]);
    m_commands = context().makeArrayKey<ScriptCommand>(definition[L"Commands"]);
    m_commandsConnection =
        context().connectArray<ScriptCommand>([this] { fillSoftKeys(); }, m_commands);
    // Always the property the display module sets while the keypad is frozen.
    m_keypadFreeze = ScriptContextPropertyKey<bool>{L"$KeypadFreeze", &context().properties()};
    context().properties().ensureEntry(m_keypadFreeze,
                                       [](auto& entry) { assignValue(entry, false); });
    m_keypadFreezeConnection = connectTo(m_keypadFreeze, &ScriptMenubarElement::invalidate);
    fillSoftKeys();
}

void ScriptMenubarElement::fillSoftKeys() {
    const ScriptContextArrayProperty<ScriptCommand> commands = context().getArray(m_commands);
    const int n = commands.size();
    // Pages of two: the first shows three commands, every other page two between the arrows.
    const int last = n <= 4 ? 0 : (n - 3) / 2;
    if (m_page > last) {
        m_page = 0;
    }
    if (m_page < 0) {
        m_page = last;
    }
    int i = 2 * m_page;
    for (ScriptCommand& slot : m_softKeys) {
        // An invisible command leaves its key blank rather than giving its place to the next.
        slot = i < n && commands[i].isVisible() ? commands[i] : ScriptCommand();
        ++i;
    }
    if (m_page > 0) {
        m_softKeys[0] = ScriptCommand::constructWithFunction(IconId{previousPageIcon, true},
                                                             [this] { previousPage(); });
    }
    if (m_page != last) {
        m_softKeys[3] = ScriptCommand::constructWithFunction(IconId{nextPageIcon, true},
                                                             [this] { nextPage(); });
    }
    invalidate();
}

void ScriptMenubarElement::previousPage() {
    --m_page;
    fillSoftKeys();
}

void ScriptMenubarElement::nextPage() {
    ++m_page;
    fillSoftKeys();
}

void ScriptMenubarElement::draw(HDC dc, const RECT& rect) {
    const COLORREF ink = foreColor();
    m_barHeight = rect.bottom - rect.top;
    const int captionHeight = m_barHeight - 3;
    cegui::SelectedObject pen(dc, CreatePen(PS_SOLID, 0, ink), false);
    cegui::drawLine(dc, POINT{rect.left, rect.top}, POINT{rect.right, rect.top});
    if (!currentValue(m_keypadFreeze)) {
        drawCaptions(dc, rect, captionHeight);
        return;
    }
    cegui::Font font(currentValue(m_font));
    cegui::SelectedObject selection(dc, font.handleRef());
    cegui::TextColor textColor(dc, ink);
    cegui::BackgroundColor backgroundColor(dc, backColor());
    cegui::drawTextInRect(dc, StringManager::loadString(keypadLockedString),
                          RECT{rect.left, rect.top + 2, rect.right, rect.top + 2 + captionHeight},
                          cegui::DrawTextFormat(DT_CENTER | DT_VCENTER | DT_NOPREFIX));
}

void ScriptMenubarElement::drawCaptions(HDC dc, const RECT& rect, int captionHeight) {
    const int keyWidth = (rect.right - rect.left) / 4;
    // One font for the four captions: the smallest in which every text fits its key less a pixel
    // (heights are negative, so the greatest value is the smallest font).
    LOGFONTW captionFont = currentValue(m_font);
    const LOGFONTW scriptFont = captionFont;
    for (const ScriptCommand& key : m_softKeys) {
        const int fitted = boost::apply_visitor(
            CalculateCaptionFontHeight{dc, scriptFont, keyWidth - 1}, key.shownCaption());
        captionFont.lfHeight = std::max(captionFont.lfHeight, static_cast<LONG>(fitted));
    }
    const cegui::MemoryDc image(cegui::ScreenDc(), keyWidth, captionHeight);
    cegui::Font font(captionFont);
    cegui::SelectedObject selection(image, font.handleRef());
    cegui::ScopedBkMode mode(image, TRANSPARENT);
    const RECT cell{0, 0, keyWidth, captionHeight};
    for (int s = 0; s < 4; ++s) {
        const ScriptCommand& key = m_softKeys[s];
        cegui::fillRect(image, cell, RGB(255, 255, 255));
        const RECT caption = boost::apply_visitor(DrawKeyCaption{image, cell}, key.shownCaption());
        if (key.flag()) {
            cegui::invertRect(image, RECT{caption.left - 2, 0, caption.right + 2, captionHeight});
        }
        const RECT destination{rect.left + s * keyWidth, rect.top + 2,
                               rect.left + (s + 1) * keyWidth, rect.top + 2 + captionHeight};
        drawing::paintInk(dc, destination, image, POINT{0, 0}, foreColor());
    }
}

ScriptGuiElement::KeyMask ScriptMenubarElement::keyMask() {
    return 0xF;
}

void ScriptMenubarElement::handleKey(int keyIndex) {
    if (keyIndex < 0 || keyIndex > 3) {
        return;
    }
    // The bar is taken to span the screen, keys 80 pixels apart: a pop-up opens above its key,
    // from its left edge for the two left keys and from its right edge for the others.
    const int y = 241 - m_barHeight;
    if (keyIndex < 2) {
        context().services()->setMenuLocation(keyIndex * 320 / 4, y, 9);
    } else {
        context().services()->setMenuLocation((keyIndex + 1) * 320 / 4, y, 12);
    }
    // A copy: the page keys replace the slots while they run.
    const ScriptCommand command = m_softKeys[keyIndex];
    command.run();
}

SIZE ScriptMenubarElement::preferredSize(HDC, int, int) {
    return SIZE{320, 21};
}

}  // namespace Ui
