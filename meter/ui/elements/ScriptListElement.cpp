/*
 * Shows text items in columns filled from top to bottom, pages sideways when the columns do not
 * fit, and moves a selection with the arrow keys. Sizing and drawing both measure the items and
 * set the rows per column; key handling relies on that number, so Left and Right follow the
 * arrangement last measured or drawn. The selection lives in m_selected and in the "SelectedIndex"
 * property: keys write both, and a change from outside is read back. The first visible column is
 * adjusted only while drawing.
 */
#include "meter/ui/elements/ScriptListElement.h"

#include <algorithm>
#include <cmath>

#include "meter/ui/Keys.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ElementStyle.h"

namespace Ui {

namespace {

constexpr int textIndent = 5;

// Rounds up, so a partly filled column counts: 7 items at 3 per column give 9 / 3 = 3. No items
// give 0; `per` must be at least 1.
int ceilDivide(int count, int per) {
    return (count + per - 1) / per;
}

}  // namespace

ScriptListElement::ScriptListElement(std::wstring name, LayoutInterface* layout,
                                     ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptListElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_font = context().getKey<LOGFONTW>(definition[L"Font"]);
    // Not-a-number stands for a missing "RowHeight"; measure then takes the height of the font.
    m_rowHeight = context().getKey<double>(definition[L"RowHeight"],
                                           std::numeric_limits<double>::quiet_NaN());
    m_items = context().makeArrayKey<UiString>(definition[L"Items"]);
    m_onOk = context().getKey<ScriptCommand>(definition[L"OnOk"]);
    m_selectedIndexKey = context().getKey<double>(definition[L"SelectedIndex"], 0.0);
    m_connection = context().connectArray<UiString>([this] { onPropertiesChanged(); }, m_items,
                                                    m_selectedIndexKey);
    // Takes over the initial "SelectedIndex", which the subscription reports only when it changes.
    onPropertiesChanged();
}

void ScriptListElement::onPropertiesChanged() {
    m_selected = ScriptTypes::truncateToInt(currentValue(m_selectedIndexKey));
    invalidate();
}

ScriptListElement::Measures ScriptListElement::measure(HDC dc) const {
    const double rowHeight = currentValue(m_rowHeight);
    // Rows are at least one pixel high: the row count divides by the row height.
    const int pitch = std::isnan(rowHeight)
                          ? cegui::textMetrics(dc).tmHeight
                          : ScriptTypes::truncateToInt(std::floor(rowHeight + 0.5));
    int widest = 0;
    const auto items = context().getArray(m_items);
    for (const UiString& item : items)
        widest = std::max<int>(widest, cegui::textExtent(dc, item.text()).cx);
    return Measures{std::max(1, pitch), widest + 2 * textIndent, items.size()};
}

// Brings an index from outside into the list for paging and key steps: with 5 items, 9 gives 4 and
// -1 gives 0. Without items the result is 0, which is then no valid item.
int ScriptListElement::selectedItem(int count) const {
    return std::clamp(m_selected, 0, std::max(0, count - 1));
}

SIZE ScriptListElement::preferredSize(HDC dc, int availableWidth, int availableHeight) {
    // Declared before the selection, so the font is destroyed after it and outlasts its use in the
    // DC.
    cegui::Font font(currentValue(m_font));
    const cegui::SelectedObject selection(dc, font.handleRef());
    const Measures m = measure(dc);
    const PagingArrows arrows;
    // A list without items still measures one row.
    m_rowsPerColumn = std::max(1, std::min(m.count, std::max(1, availableHeight / m.rowHeight)));
    // With 10 items, a height of 100 and rows of 30, three rows fit and the list asks for four
    // columns.
    const int columns = ceilDivide(m.count, m_rowsPerColumn);
    const int width = arrows.reservedWidth() + columns * m.columnWidth;
    return SIZE{std::min(availableWidth, width),
                std::min(availableHeight, m_rowsPerColumn * m.rowHeight)};
}

void ScriptListElement::draw(HDC dc, const RECT& rect) {
    const LONG w = rect.right - rect.left;
    const LONG h = rect.bottom - rect.top;
    const COLORREF fore = foreColor();
    const COLORREF back = backColor();
    cegui::Font font(currentValue(m_font));
    const cegui::SelectedObject selection(dc, font.handleRef());
    const cegui::ScopedTextAlign alignment(dc, TA_LEFT | TA_TOP);
    const PagingArrows arrows;
    const Measures m = measure(dc);
    // Computed again from the real rectangle, which may differ from the size asked for in
    // preferredSize.
    m_rowsPerColumn = std::max(1, h / m.rowHeight);
    if (m.count == 0)
        return;

    const int columns = ceilDivide(m.count, m_rowsPerColumn);
    const LONG area = w - arrows.reservedWidth();
    const int visibleColumns = std::max(1, area / m.columnWidth);
    const int column = selectedItem(m.count) / m_rowsPerColumn;
    // Scrolls no further than needed to show the selected column. With three visible columns from
    // 0, selecting column 4 makes 2 the first, so 2, 3 and 4 show.
    if (column < m_firstColumn) {
        m_firstColumn = column;
    } else if (column >= m_firstColumn + visibleColumns) {
        m_firstColumn = column - visibleColumns + 1;
    }
    arrows.draw(dc, rect, m_firstColumn != 0, m_firstColumn + visibleColumns < columns, fore);

    const auto items = context().getArray(m_items);
    // When not even one column fits between the arrows, the cell is cut to the space there is.
    const LONG cellWidth = std::min<LONG>(m.columnWidth, area);
    LONG x = rect.left + arrows.leftSize().cx;
    int row = 0;
    int drawnColumns = 0;
    // Items run down each column, so the first one drawn is the top of the first visible column:
    // with 4 rows and first column 2, item 8.
    for (int i = m_rowsPerColumn * m_firstColumn; i < m.count && drawnColumns != visibleColumns;
         ++i) {
        const LONG top = rect.top + row * m.rowHeight;
        const RECT cell{x, top, x + cellWidth, top + m.rowHeight};
        drawTextCell(dc, items[i].text(), POINT{cell.left + textIndent, cell.top}, cell,
                     i == m_selected, fore, back);
        if (++row == m_rowsPerColumn) {
            row = 0;
            ++drawnColumns;
            x += m.columnWidth;
        }
    }
}

ScriptGuiElement::KeyMask ScriptListElement::keyMask() {
    return 1u << keyUp | 1u << keyDown | 1u << keyLeft | 1u << keyRight | 1u << keyEnter;
}

void ScriptListElement::handleKey(int keyIndex) {
    // Handled before the check for items, so Enter runs "OnOk" for an empty list too.
    if (keyIndex == keyEnter) {
        const ScriptCommand onOk = currentValue(m_onOk);
        onOk.run();
        return;
    }
    const int count = context().getArray(m_items).size();
    if (count == 0)
        return;
    const int last = count - 1;
    const int s = selectedItem(count);
    const int r = m_rowsPerColumn;
    // The index at the top of the last column: with 10 items and 4 rows, 9 / 4 * 4 = 8.
    const int lastColumnStart = last / r * r;
    // Up and Down go through the whole list, from a column's end to the next one's top, so that
    // they reach every item; Left and Right go across the columns.
    switch (keyIndex) {
        case keyUp:
            select(s == 0 ? last : s - 1);
            break;
        case keyDown:
            select(s == last ? 0 : s + 1);
            break;
        case keyLeft:
            // From the first column this wraps to the same row of the last, or to the last item if
            // that row is empty: with 10 items and 4 rows, 1 goes to 9, and 2 also goes to 9
            // instead of 10.
            select(s < r ? std::min(last, s + lastColumnStart) : s - r);
            break;
        case keyRight:
            // From the last column this wraps to the same row of the first, 9 to 1. Elsewhere a
            // step into a missing row ends at the last item, 6 to 9.
            select(s >= lastColumnStart ? s % r : std::min(last, s + r));
            break;
        default:
            break;
    }
}

void ScriptListElement::select(int index) {
    // Set before the property is written, so a handler that runs during the write already finds
    // the new index.
    m_selected = index;
    context().setValue(m_selectedIndexKey, static_cast<double>(index));
    invalidate();
}

}  // namespace Ui
