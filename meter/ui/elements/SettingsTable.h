#pragma once
// The model of the settings table element: panes stacked from top to bottom, each showing one of
// its pages; a page's columns share the pane's width; a column holds rows of a name and a value.
// Only visible panes, pages, columns and rows are in the model, and none is empty. The stored
// selection (pane, page, column, row) is kept apart from the model, since it survives rebuilds
// and may name parts that are not there: every lookup then falls back to the last part.
//
// Reading the model subscribes two connections: every "IsVisible" read (of visible and hidden
// parts alike) to the rebuild connection, and every row's "Name", "Value", "Indent" and
// "IsEnabled" to the repaint connection.

#include <cstdint>
#include <vector>

#include "meter/ui/ScriptCommand.h"
#include "meter/ui/ScriptContextOnChangedConnection.h"
#include "meter/ui/ScriptContextPropertyKey.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/UiString.h"

namespace Ui {

class ScriptContext;

class SettingsTable {
public:
    struct Row {
        ScriptContextPropertyKey<UiString> name;
        ScriptContextPropertyKey<UiString> value;
        ScriptContextPropertyKey<double> indent;
        ScriptContextPropertyKey<bool> isEnabled;
        ScriptContextPropertyKey<ScriptCommand> command;
        ScriptContextPropertyKey<ScriptCommand> onSelected;
        // Where the row's value text began at the last drawing, relative to the element.
        int anchorX = 0;
        int anchorY = 0;
    };
    struct Column {
        std::vector<Row> rows;
    };
    struct Page {
        std::vector<Column> columns;
    };
    struct Pane {
        std::vector<Page> pages;
        int leftMargin = 0;
        int rightMargin = 0;
    };

    // The stored selection and its code, pane x 1000000 + page x 10000 + column x 100 + row.
    struct Selection {
        std::uint32_t pane = 0;
        std::uint32_t page = 0;
        std::uint32_t column = 0;
        std::uint32_t row = 0;

        // A code that is negative or not a number reads as 0, one beyond 32 bits as the largest.
        static Selection decode(double code);
        // Indexes above 99 spill into the next digits, as a 32-bit number.
        double encode() const;
    };

    // Replaces the model by the one `definition` describes. Absent "Panes", "Pages" or "Columns"
    // make the definition's own object the only pane, page or column; a present one that is not
    // an array, and a column without a "Settings" array, are the script error "Element not array".
    void read(const ScriptRef& definition, ScriptContext& context,
              const ScriptContextOnChangedConnection& repaint,
              const ScriptContextOnChangedConnection& rebuild);

    bool empty() const { return m_panes.empty(); }
    void clear() { m_panes.clear(); }
    const std::vector<Pane>& panes() const { return m_panes; }
    std::vector<Pane>& panes() { return m_panes; }
    // The most pages of any pane.
    std::uint32_t maxPageCount() const;
    // Rows of the pane's tallest column on any page.
    static std::size_t tallestColumn(const Pane& pane);

    // Lookups of a non-empty model; an index beyond its list names the list's last entry.
    static const Page& pageOfPane(const Pane& pane, const Selection& selection);
    static Page& pageOfPane(Pane& pane, const Selection& selection);
    const Pane& currentPane(const Selection& selection) const;
    const Page& currentPage(const Selection& selection) const;
    const Column& currentColumn(const Selection& selection) const;
    const Row& currentRow(const Selection& selection) const;

    // The arrow keys' moves over a non-empty model. Up and Down run through the rows and on into
    // the previous or next pane, wrapping; Left and Right run through the columns and, with
    // several pages, on into the previous or next page, stopping at the first and last page.
    void moveUp(Selection& selection) const;
    void moveDown(Selection& selection) const;
    void moveLeft(Selection& selection) const;
    void moveRight(Selection& selection) const;

private:
    class Reader;

    std::uint32_t lastPane() const { return static_cast<std::uint32_t>(m_panes.size() - 1); }

    std::vector<Pane> m_panes;
};

}  // namespace Ui
