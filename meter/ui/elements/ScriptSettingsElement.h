#pragma once
// A table of settings: rows of a name and a value, in columns, columns in pages, pages in panes
// stacked from top to bottom; each pane shows one page at a time and its columns share the pane's
// width. A selection bar marks one row; the arrow keys move it over rows, columns, pages and panes,
// and Enter runs the selected row's command after writing the selection to "SelectedIndex" (pane x
// 1000000 + page x 10000 + column x 100 + row). Read-only, there is no selection and Left and Right
// only turn the pages.
//
// The names, values, indents and enabled states of the rows repaint the table when they change;
// showing or hiding any part rebuilds it, keeping the selection.
//
// Rows close up to the text's height when they would not fit the element; a table that overflows
// even then scrolls inside it, keeping the selected row in view, with a fade at an edge where
// rows are hidden.

#include "meter/ui/elements/ScriptGuiElement.h"
#include "meter/ui/elements/SettingsTable.h"

namespace Ui {

class PagingArrows;

class ScriptSettingsElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::settings;
    static constexpr int namePadding = 3;

    ScriptSettingsElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    KeyMask keyMask() override;
    void handleKey(int keyIndex) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    const SettingsTable& table() const { return m_table; }
    const SettingsTable::Selection& selection() const { return m_selection; }

private:
    struct Paint;

    void rebuild();
    void onVisibilityChanged();
    void enter();
    void turnPage(int step);
    void runOnSelected();
    int rowHeight(HDC dc) const;
    // The rows of the tallest pages, one under the other.
    LONG tableRows() const;
    // The row height that keeps every row inside `room` pixels, as far as the text allows.
    int fittedRowHeight(HDC dc, LONG room) const;
    // The selected row's place among the rows of the tallest pages, one under the other.
    LONG selectedLine() const;
    // How far the rows are scrolled up when they overflow the room by `overflow` pixels: the
    // selected row stays in view; a read-only table shows its first rows.
    LONG scrollOffset(int rowHeight, LONG room, LONG overflow) const;
    void drawPanes(Paint& paint, LONG top);
    // Paints one pane from `top`; returns the bottom of its tallest column.
    LONG drawPane(Paint& paint, SettingsTable::Pane& pane, LONG top);
    LONG drawColumn(Paint& paint, SettingsTable::Column& column, LONG left, LONG width, LONG top);

    ScriptRef m_definition;
    ScriptContextOnChangedConnection m_repaintConnection;
    ScriptContextOnChangedConnection m_rebuildConnection;
    ScriptContextPropertyKey<DWORD> m_disabledColor;
    ScriptContextPropertyKey<LOGFONTW> m_font;
    ScriptContextPropertyKey<double> m_rowHeight;
    ScriptContextPropertyKey<double> m_selectedIndex;
    bool m_isReadOnly = false;
    SettingsTable m_table;
    SettingsTable::Selection m_selection;
};

}  // namespace Ui
