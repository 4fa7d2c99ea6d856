/*
 * Renders the commands into an off-screen image once per change and serves paints and size queries
 * from that image. A new command list or selected index arrives through onPropertiesChanged, which
 * takes over the selection and calls rebuild; draw then copies the part that scrollOffset picks.
 * Up and Down go through step to select, whose write to the property re-enters
 * onPropertiesChanged. Both count themselves in m_holdCount, so that only the outermost call
 * rebuilds.
 */
#include "meter/ui/elements/ScriptMenuElement.h"

#include <algorithm>

#include "meter/ui/Keys.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/UiServices.h"
#include "meter/ui/cegui/Bitmap.h"
#include "meter/ui/cegui/BrushOriginScope.h"
#include "meter/ui/cegui/DcColorSetting.h"
#include "meter/ui/cegui/Font.h"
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

constexpr int captionLeft = 8;
constexpr int rowTop = 2;

// The room a text row reserves for its arrow: the icon and a gap of four pixels.
int arrowWidth() {
    return drawing::iconSize(ScriptMenuElement::subMenuIcon).cx + 4;
}

// boost::apply_visitor takes the return type from result_type. The arrow adds no width to an icon
// caption, in step with DrawCaption, which draws no arrow beside an icon.
struct MeasureCaption {
    using result_type = int;
    HDC dc;
    bool arrow;

    int operator()(const std::wstring& text) const {
        return cegui::textExtent(dc, text).cx + (arrow ? arrowWidth() : 0);
    }
    int operator()(const IconId& icon) const { return drawing::iconSize(icon.resourceId).cx; }
};

struct DrawCaption {
    using result_type = RECT;
    HDC dc;
    RECT rect;
    bool arrow;

    RECT operator()(const std::wstring& text) const {
        const SIZE extent = cegui::textExtent(dc, text);
        const RECT drawn = drawing::drawText(
            dc, text, POINT{rect.left, drawing::centred(rect.top, rect.bottom, extent.cy)});
        // The arrow sits against the right edge of the row, so the arrows of all rows line up
        // whatever the length of the texts.
        if (arrow) {
            const SIZE icon = drawing::iconSize(ScriptMenuElement::subMenuIcon);
            drawing::drawIcon(
                dc, ScriptMenuElement::subMenuIcon,
                POINT{rect.right - icon.cx, drawing::centred(rect.top, rect.bottom, icon.cy)});
        }
        return drawn;
    }
    RECT operator()(const IconId& icon) const {
        const SIZE size = drawing::iconSize(icon.resourceId);
        return drawing::drawIcon(dc, icon.resourceId,
                                 POINT{drawing::centred(rect.left, rect.right, size.cx),
                                       drawing::centred(rect.top, rect.bottom, size.cy)});
    }
};

}  // namespace

ScriptMenuElement::ScriptMenuElement(std::wstring name, LayoutInterface* layout,
                                     ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind), m_image(cegui::ScreenDc()) {}

void ScriptMenuElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_font = context().getKey<LOGFONTW>(definition[L"Font"]);
    m_commands = context().makeArrayKey<ScriptCommand>(definition[L"Commands"]);
    m_onOk = context().getKey<ScriptCommand>(definition[L"OnOk"]);
    m_onSubMenu = context().getKey<ScriptCommand>(definition[L"OnSubMenu"]);
    m_selectedIndexKey = context().getKey<double>(definition[L"SelectedIndex"], 0.0);
    // This connection watches the commands and the index only: a changed font, "Fit" text or
    // "OnSubMenu" shows at the next rebuild.
    m_connection = context().connectArray<ScriptCommand>([this] { onPropertiesChanged(); },
                                                         m_commands, m_selectedIndexKey);
    m_fit = context().getKey<UiString>(definition[L"Fit"]);
    // Comes last because the rebuild reads the keys set above, "Fit" included.
    onPropertiesChanged();
}

void ScriptMenuElement::onPropertiesChanged() {
    ++m_holdCount;
    // The property holds a double that scripts may set to anything; the clamp bounds it for the
    // pixel arithmetic but does not make it a valid row, so users of m_selected check it against
    // the row count.
    m_selected = std::clamp(ScriptTypes::truncateToInt(currentValue(m_selectedIndexKey)),
                            -farthestSelection, farthestSelection);
    if (--m_holdCount == 0) {
        rebuild();
    }
}

void ScriptMenuElement::rebuild() {
    const cegui::ScreenDc screen;
    cegui::Font font(currentValue(m_font));
    // The font has to be selected before the measuring below, since text extents depend on it.
    cegui::SelectedObject fontSelection(m_image, font.handleRef());
    cegui::TextColor textColor(m_image, RGB(0, 0, 0));
    cegui::ScopedBkMode mode(m_image, TRANSPARENT);

    const ScriptContextArrayProperty<ScriptCommand> rows = context().getArray(m_commands);
    const int n = rows.size();
    const bool arrowsForAll = currentValue(m_onSubMenu).isVisible();
    // The "Fit" text sets a least width, with room for an arrow even if no row has one; wider rows
    // extend it.
    int w = cegui::textExtent(m_image, currentValue(m_fit).text()).cx + arrowWidth();
    for (const ScriptCommand& row : rows) {
        const bool arrow = arrowsForAll || row.isSubMenu();
        w = std::max(w, boost::apply_visitor(MeasureCaption{m_image, arrow}, row.shownCaption()));
    }
    // Two pixels above and below the rows and eight on either side of the captions: three rows
    // give a height of 21 * 3 + 4 = 67.
    m_height = rowHeight * n + 4;
    m_width = w + 16;
    m_image.resize(screen, m_width, m_height);

    {
        cegui::SelectedObject pen(m_image, GetStockObject(BLACK_PEN), true);
        cegui::SelectedObject brush(m_image, GetStockObject(WHITE_BRUSH), true);
        // The white fill also wipes the previous rendering before the rows are drawn.
        cegui::rectangle(m_image, RECT{0, 0, m_width, m_height});
    }
    for (int i = 0; i < n; ++i) {
        const bool arrow = arrowsForAll || rows[i].isSubMenu();
        const RECT rowRect{captionLeft, rowTop + rowHeight * i, w + captionLeft,
                           rowTop + rowHeight * (i + 1)};
        boost::apply_visitor(DrawCaption{m_image, rowRect, arrow}, rows[i].shownCaption());
    }
    // Inverting turns the black caption on white into white on black, which is why it must follow
    // the drawing of the rows. Row 1 covers y from 23 up to 44.
    cegui::invertRect(m_image, RECT{2, rowTop + rowHeight * m_selected, m_width - 2,
                                    rowTop + rowHeight * (m_selected + 1)});
    invalidate();
}

int ScriptMenuElement::scrollOffset(const RECT& rect) const {
    const int h = rect.bottom - rect.top;
    // 12 is about the middle of a row below its multiple of rowHeight: the top margin of 2 and
    // half of 21. Ten rows make an image 214 high; in a rectangle of 100, row 5 gives 105 + 12 -
    // 50 = 67, row 0 gives -38 and is held at 0, and row 9 gives 151 and is held at 214 - 100 =
    // 114.
    int offset = rowHeight * m_selected + 12 - h / 2;
    if (offset <= 0) {
        offset = 0;
    }
    if (m_height - h < offset) {
        offset = m_height - h;
    }
    return offset;
}

void ScriptMenuElement::draw(HDC dc, const RECT& rect) {
    // Kept for openSubMenu, which gets no rectangle but must know how far the menu is scrolled on
    // the screen.
    m_lastRect = rect;
    const int width = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    const int offset = scrollOffset(rect);
    const cegui::MemoryDc window(dc, width, h);
    cegui::bitBlt(window, RECT{0, 0, width, h}, m_image, POINT{0, offset}, SRCCOPY);
    drawing::paintInk(dc, rect, window, POINT{0, 0}, foreColor());
    drawing::drawScrollFades(dc, rect, offset > 0, m_height - offset > h, foreColor());
}

SIZE ScriptMenuElement::preferredSize(HDC, int, int availableHeight) {
    // The width is asked for in full, while a height beyond what is available is left to
    // scrolling.
    return SIZE{m_width, std::min(availableHeight, m_height)};
}

ScriptGuiElement::KeyMask ScriptMenuElement::keyMask() {
    return 1u << keyUp | 1u << keyDown | 1u << keyRight | 1u << keyEnter;  // 432: Left is not taken
}

// Sets m_selected before writing the property, then rebuilds once when the outermost hold ends.
void ScriptMenuElement::select(int row) {
    ++m_holdCount;
    m_selected = row;
    // The write comes back through onPropertiesChanged, which the hold keeps from rebuilding.
    context().setValue(m_selectedIndexKey, static_cast<double>(m_selected));
    if (--m_holdCount == 0) {
        rebuild();
    }
}

void ScriptMenuElement::handleKey(int keyIndex) {
    switch (keyIndex) {
        case keyUp:
            step(-1);
            break;
        case keyDown:
            step(1);
            break;
        case keyEnter:
            enter();
            break;
        case keyRight:
            openSubMenu();
            break;
        default:
            break;
    }
}

void ScriptMenuElement::step(int delta) {
    const int n = context().getArray(m_commands).size();
    if (n <= 0) {
        return;
    }
    if (m_selected < 0 || m_selected >= n) {
        select(delta > 0 ? 0 : n - 1);
        return;
    }
    // Adding n keeps the dividend from going negative: with five rows, Up from row 0 gives (0 + 5
    // - 1) % 5 = 4, and Down from row 4 gives 10 % 5 = 0.
    select((m_selected + n + delta) % n);
}

void ScriptMenuElement::enter() {
    const ScriptContextArrayProperty<ScriptCommand> rows = context().getArray(m_commands);
    // A selection set from outside may name no row: then there is nothing to run.
    if (m_selected < 0 || m_selected >= rows.size()) {
        return;
    }
    const ScriptCommand row = rows[m_selected];
    // A sub-menu row opens with Right only; Enter on it runs neither the row nor "OnOk".
    if (row.isSubMenu()) {
        return;
    }
    // Both commands are copied before either runs, so a row that changes the properties does not
    // alter which "OnOk" follows it.
    const ScriptCommand onOk = currentValue(m_onOk);
    row.run();
    onOk.run();
}

void ScriptMenuElement::openSubMenu() {
    const ScriptContextArrayProperty<ScriptCommand> rows = context().getArray(m_commands);
    if (m_selected < 0 || m_selected >= rows.size()) {
        return;
    }
    ScriptCommand target;
    // The row's own sub-menu goes before the general "OnSubMenu"; with neither, Right does
    // nothing.
    if (rows[m_selected].isSubMenu()) {
        target = rows[m_selected];
    } else if (currentValue(m_onSubMenu).isVisible()) {
        target = currentValue(m_onSubMenu);
    } else {
        return;
    }
    const int s = m_selected;
    const POINT centre =
        layout().elementToScreen(this, POINT{(m_width - 4) / 2 + 2, rowHeight * s + 12});
    // Rows are placed in image coordinates, so the scroll of the last paint is taken off to find
    // the row on the screen: row 5 scrolled by 67 has its top at 105 + 2 - 67 = 40. This relies on
    // the menu having been drawn.
    const int offset = scrollOffset(m_lastRect);
    // The pop-up opens beside the selected row, towards the wider side of the screen.
    POINT anchor;
    unsigned flags;
    if (centre.x > 160) {
        anchor = layout().elementToScreen(this, POINT{2, rowHeight * s + rowTop - offset});
        flags = 6;
    } else {
        anchor =
            layout().elementToScreen(this, POINT{m_width - 2, rowHeight * s + rowTop - offset});
        flags = 3;
    }
    // Has to precede the run, because the command may open its pop-up at once.
    context().services()->setMenuLocation(anchor.x, anchor.y, flags);
    target.run();
}

}  // namespace Ui
