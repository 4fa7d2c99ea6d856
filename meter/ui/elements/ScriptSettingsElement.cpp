#include "meter/ui/elements/ScriptSettingsElement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "meter/ui/Keys.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptError.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/UiServices.h"
#include "meter/ui/cegui/ClipRegion.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ElementDrawing.h"
#include "meter/ui/elements/ElementStyle.h"
#include "meter/ui/elements/LayoutInterface.h"

namespace Ui {

namespace {

// Indents beyond this give no more room than the widest column has.
constexpr int largestIndent = 1000;
constexpr int valueGap = 6;

std::wstring nameText(const SettingsTable::Row& row) {
    const double indent = currentValue(row.indent);
    // A negative indent gives no spaces.
    const int levels = indent > 0 ? static_cast<int>(std::min(indent, double(largestIndent))) : 0;
    return std::wstring(3 * static_cast<std::size_t>(levels), L' ') + currentValue(row.name).text();
}

// The first of the widest texts.
struct Widest {
    std::wstring text;
    LONG width = 0;
    void offer(HDC dc, const std::wstring& candidate) {
        const LONG w = cegui::textExtent(dc, candidate).cx;
        if (w > width) {
            width = w;
            text = candidate;
        }
    }
};

}  // namespace

// What one paint of the table shares between its panes and columns.
struct ScriptSettingsElement::Paint {
    HDC dc;
    RECT rect;
    COLORREF fore;
    COLORREF back;
    COLORREF disabled;
    LOGFONTW font;
    int rowHeight;
    const SettingsTable::Row* selected;
    PagingArrows arrows;
};

ScriptSettingsElement::ScriptSettingsElement(std::wstring name, LayoutInterface* layout,
                                             ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptSettingsElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_definition = definition;
    m_selectedIndex = context().getKey<double>(definition[L"SelectedIndex"], 0.0);
    m_disabledColor = context().getKey<DWORD>(definition[L"DisabledColor"], DWORD{0});
    m_font = context().getKey<LOGFONTW>(definition[L"Font"]);
    m_rowHeight = context().getKey<double>(definition[L"RowHeight"],
                                           std::numeric_limits<double>::quiet_NaN());
    m_isReadOnly = currentValue(context().getKey<bool>(definition[L"IsReadOnly"], false));
    m_selection = SettingsTable::Selection::decode(currentValue(m_selectedIndex));
    rebuild();
}

void ScriptSettingsElement::rebuild() {
    m_repaintConnection = context().connect([this] { invalidate(); });
    m_rebuildConnection = context().connect([this] { onVisibilityChanged(); });
    m_table.read(m_definition, context(), m_repaintConnection, m_rebuildConnection);
    runOnSelected();
    invalidate();
}

void ScriptSettingsElement::onVisibilityChanged() {
    // A script error met while reading anew cannot leave through the change notification that
    // runs this: it has been reported, and the table shows nothing rather than half a model.
    try {
        rebuild();
    } catch (const ScriptError&) {
        m_table.clear();
        invalidate();
    }
}

ScriptGuiElement::KeyMask ScriptSettingsElement::keyMask() {
    if (m_isReadOnly && m_table.maxPageCount() < 2)
        return 0;
    return 1u << keyUp | 1u << keyDown | 1u << keyLeft | 1u << keyRight | 1u << keyEnter;
}

void ScriptSettingsElement::handleKey(int keyIndex) {
    if (m_table.empty())
        return;
    if (m_isReadOnly) {
        if (keyIndex == keyLeft)
            turnPage(-1);
        if (keyIndex == keyRight)
            turnPage(1);
        return;
    }
    switch (keyIndex) {
        case keyUp:
            m_table.moveUp(m_selection);
            break;
        case keyDown:
            m_table.moveDown(m_selection);
            break;
        case keyLeft:
            m_table.moveLeft(m_selection);
            break;
        case keyRight:
            m_table.moveRight(m_selection);
            break;
        case keyEnter:
            enter();
            return;
        default:
            return;
    }
    // Also after a move that changed nothing.
    invalidate();
    runOnSelected();
}

void ScriptSettingsElement::turnPage(int step) {
    const std::uint32_t pages = m_table.maxPageCount();
    if (step < 0 && m_selection.page > 0) {
        --m_selection.page;
    } else if (step > 0 && m_selection.page + 1 < pages) {
        ++m_selection.page;
    } else {
        return;
    }
    invalidate();
}

void ScriptSettingsElement::enter() {
    context().setValue(m_selectedIndex, m_selection.encode());
    // The listeners of "SelectedIndex" may have rebuilt the table: the row is looked up anew.
    if (m_table.empty())
        return;
    const SettingsTable::Row& row = m_table.currentRow(m_selection);
    if (!currentValue(row.isEnabled))
        return;
    // A pop-up that the command opens starts at the row's value.
    const POINT at = layout().elementToScreen(this, POINT{row.anchorX, row.anchorY});
    context().services()->setMenuLocation(at.x, at.y, 3);
    const ScriptCommand command = currentValue(row.command);
    command.run();
}

void ScriptSettingsElement::runOnSelected() {
    if (m_table.empty())
        return;
    const ScriptCommand onSelected = currentValue(m_table.currentRow(m_selection).onSelected);
    onSelected.run();
}

int ScriptSettingsElement::rowHeight(HDC dc) const {
    const double height = currentValue(m_rowHeight);
    if (std::isnan(height))
        return cegui::textMetrics(dc).tmHeight;
    return ScriptTypes::truncateToInt(std::floor(height + 0.5));
}

LONG ScriptSettingsElement::tableRows() const {
    // Each pane reserves the height of its tallest page.
    std::size_t rows = 0;
    for (const SettingsTable::Pane& pane : m_table.panes())
        rows += SettingsTable::tallestColumn(pane);
    return static_cast<LONG>(rows);
}

int ScriptSettingsElement::fittedRowHeight(HDC dc, LONG room) const {
    // A head with many settings fills the table past the room it is given: the rows close up,
    // down to the text's own height, so that the last one stays whole rather than cut.
    const int height = rowHeight(dc);
    const LONG rows = tableRows();
    if (rows == 0 || height * rows <= room)
        return height;
    return std::max(static_cast<int>(room / rows), static_cast<int>(cegui::textMetrics(dc).tmHeight));
}

SIZE ScriptSettingsElement::preferredSize(HDC dc, int availableWidth, int availableHeight) {
    cegui::Font font(currentValue(m_font));
    const cegui::SelectedObject selection(dc, font.handleRef());
    // A table that overflows takes the room there is, and scrolls in it.
    const LONG height = fittedRowHeight(dc, availableHeight) * tableRows();
    return SIZE{availableWidth, std::min<LONG>(height, std::max(availableHeight, 0))};
}

void ScriptSettingsElement::draw(HDC dc, const RECT& rect) {
    if (m_table.empty())
        return;
    const LOGFONTW logFont = currentValue(m_font);
    cegui::Font font(logFont);
    const cegui::SelectedObject selection(dc, font.handleRef());
    const cegui::ScopedBkMode mode(dc, TRANSPARENT);
    const cegui::ScopedTextColor textColour(dc, foreColor());
    const cegui::ScopedTextAlign alignment(dc, GetTextAlign(dc));
    const LONG room = rect.bottom - rect.top;
    Paint paint{dc,
                rect,
                foreColor(),
                backColor(),
                currentValue(m_disabledColor),
                logFont,
                fittedRowHeight(dc, room),
                m_isReadOnly ? nullptr : &m_table.currentRow(m_selection),
                PagingArrows()};
    const LONG overflow = paint.rowHeight * tableRows() - room;
    if (overflow <= 0) {
        drawPanes(paint, rect.top);
        return;
    }
    // More rows than the room holds even closed up: the rows scroll inside the element, never
    // over what lies below it, and fades say where rows are hidden.
    const LONG offset = scrollOffset(paint.rowHeight, room, overflow);
    {
        const cegui::ClipRegion clip(dc, rect);
        drawPanes(paint, rect.top - offset);
    }
    elementDrawing::drawScrollFades(dc, rect, offset > 0, offset < overflow, foreColor());
}

void ScriptSettingsElement::drawPanes(Paint& paint, LONG top) {
    for (SettingsTable::Pane& pane : m_table.panes())
        top = drawPane(paint, pane, top);
}

LONG ScriptSettingsElement::selectedLine() const {
    const auto& panes = m_table.panes();
    const std::size_t current = std::min<std::size_t>(m_selection.pane, panes.size() - 1);
    std::size_t line = 0;
    for (std::size_t i = 0; i < current; ++i)
        line += SettingsTable::tallestColumn(panes[i]);
    const std::size_t rows = m_table.currentColumn(m_selection).rows.size();
    return static_cast<LONG>(line + std::min<std::size_t>(m_selection.row, rows - 1));
}

LONG ScriptSettingsElement::scrollOffset(int rowHeight, LONG room, LONG overflow) const {
    if (m_isReadOnly)
        return 0;
    // The selected row as near the middle as the table's ends allow.
    const LONG middle = rowHeight * selectedLine() + rowHeight / 2 - room / 2;
    return std::clamp<LONG>(middle, 0, overflow);
}

LONG ScriptSettingsElement::drawPane(Paint& paint, SettingsTable::Pane& pane, LONG top) {
    const LONG left = paint.rect.left + pane.leftMargin;
    const LONG right = paint.rect.right - pane.rightMargin;
    SettingsTable::Page& page = SettingsTable::pageOfPane(pane, m_selection);
    const bool earlier = &page != &pane.pages.front();
    const bool later = &page != &pane.pages.back();
    const LONG areaLeft = left + (earlier ? paint.arrows.leftSize().cx : 0);
    const LONG areaRight = right - (later ? paint.arrows.rightSize().cx : 0);
    // Margins and arrows wider than the element leave the columns no room, not a negative one.
    const LONG columnWidth =
        std::max<LONG>(0, areaRight - areaLeft) / static_cast<LONG>(page.columns.size());
    LONG bottom = top;
    for (std::size_t i = 0; i < page.columns.size(); ++i) {
        const LONG columnLeft = areaLeft + static_cast<LONG>(i) * columnWidth;
        bottom = std::max(bottom, drawColumn(paint, page.columns[i], columnLeft, columnWidth, top));
    }
    paint.arrows.draw(paint.dc, RECT{left, top, right, bottom}, earlier, later, paint.fore);
    return bottom;
}

LONG ScriptSettingsElement::drawColumn(Paint& paint, SettingsTable::Column& column, LONG left,
                                       LONG width, LONG top) {
    HDC dc = paint.dc;
    Widest solo;
    Widest name;
    Widest value;
    for (const SettingsTable::Row& row : column.rows) {
        const std::wstring text = nameText(row);
        if (text.empty()) {
            solo.offer(dc, currentValue(row.value).text());
        } else {
            name.offer(dc, text);
            value.offer(dc, currentValue(row.value).text());
        }
    }
    // The column's font: the element's, shrunk until the widest name and value (or the widest
    // value alone) fit the column.
    const int fitted =
        name.width + value.width + valueGap > solo.width
            ? cegui::fitFontHeight(dc, paint.font, name.text + value.text, width - 12)
            : cegui::fitFontHeight(dc, paint.font, solo.text, width - 6);
    LOGFONTW columnFont = paint.font;
    columnFont.lfHeight = std::max<LONG>(fitted, paint.font.lfHeight);
    cegui::Font font(columnFont);
    const cegui::SelectedObject selection(dc, font.handleRef());

    const SIZE nameExtent = cegui::textExtent(dc, name.text);
    const LONG dy = static_cast<LONG>(std::ceil((paint.rowHeight - nameExtent.cy) * 0.5));
    const LONG valueX = left + namePadding + nameExtent.cx + valueGap;
    LONG rowTop = top;
    for (SettingsTable::Row& row : column.rows) {
        const bool enabled = currentValue(row.isEnabled);
        const COLORREF textColour = enabled ? paint.fore : paint.disabled;
        const COLORREF selectedColour = enabled ? paint.back : paint.disabled;
        const bool selected = &row == paint.selected;
        const std::wstring text = nameText(row);
        const std::wstring valueText = currentValue(row.value).text();
        const cegui::ScopedTextColor colour(dc, selected ? selectedColour : textColour);
        const cegui::ScopedBkColor bar(dc, paint.fore);
        if (!text.empty()) {
            const cegui::ScopedTextAlign alignment(dc, TA_LEFT | TA_TOP);
            const POINT at{left + namePadding, rowTop + dy};
            // A row indented under another without a name of its own ("Modify wavelength" under
            // the wavelength) is named by its value: that is what its highlight marks, and its
            // editor opens over the highlight. Every other row's highlight marks its name.
            const bool namedByValue = currentValue(row.name).text().empty();
            LONG anchorX = valueX;
            if (selected && !namedByValue) {
                const RECT barRect{left, rowTop, left + nameExtent.cx + valueGap,
                                   rowTop + paint.rowHeight};
                cegui::drawText(dc, text, at, ETO_OPAQUE, barRect);
                SetTextColor(dc, textColour);
            } else if (!namedByValue) {
                cegui::drawText(dc, text, at);
            }
            if (selected && namedByValue) {
                anchorX = valueX - namePadding;
                const LONG w = cegui::textExtent(dc, valueText).cx;
                cegui::drawText(
                    dc, valueText, POINT{valueX, rowTop + dy}, ETO_OPAQUE,
                    RECT{anchorX, rowTop, anchorX + w + valueGap, rowTop + paint.rowHeight});
                SetTextColor(dc, textColour);
            } else {
                cegui::drawText(dc, valueText, POINT{valueX, rowTop + dy});
            }
            row.anchorX = anchorX - paint.rect.left;
            row.anchorY = rowTop - paint.rect.top;
        } else {
            const cegui::ScopedTextAlign alignment(dc, TA_CENTER | TA_TOP);
            const POINT at{left + width / 2, rowTop + dy};
            if (selected) {
                const LONG w = cegui::textExtent(dc, valueText).cx;
                const LONG barLeft = at.x - (w + valueGap) / 2;
                cegui::drawText(
                    dc, valueText, at, ETO_OPAQUE,
                    RECT{barLeft, rowTop, barLeft + w + valueGap, rowTop + paint.rowHeight});
            } else {
                cegui::drawText(dc, valueText, at);
            }
        }
        rowTop += paint.rowHeight;
    }
    return rowTop;
}

}  // namespace Ui
