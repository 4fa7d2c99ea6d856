/*
 * Reads a script definition into a tree of panes, pages, columns and rows, and moves a selection
 * of four indices over it. Parts that are hidden or turn out empty are left out, so every pane,
 * page and column that is kept leads to at least one row. The lookups and moves rely on that, and
 * they also need at least one pane in the table. An index may lie beyond its list, for instance
 * after a rebuild or in a shorter column; the lookups then take the last entry without changing
 * the selection.
 */
#include "meter/ui/elements/SettingsTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptTypes.h"

namespace Ui {

namespace {

// An index beyond the end gives the last entry: 7 in a list of 3 gives entry 2. The list must not
// be empty, because size() - 1 would then wrap to the largest size_t and clamp nothing.
template <class T>
const T& entryOrLast(const std::vector<T>& list, std::uint32_t index) {
    return list[std::min<std::size_t>(index, list.size() - 1)];
}

template <class T>
T& entryOrLast(std::vector<T>& list, std::uint32_t index) {
    return list[std::min<std::size_t>(index, list.size() - 1)];
}

template <class T>
std::uint32_t countOf(const std::vector<T>& list) {
    return static_cast<std::uint32_t>(list.size());
}

}  // namespace

// Reads one definition level by level; each level is kept only when something visible is in it.
class SettingsTable::Reader {
public:
    Reader(ScriptContext& context, const ScriptContextOnChangedConnection& repaint,
           const ScriptContextOnChangedConnection& rebuild)
        : m_context(context), m_repaint(repaint), m_rebuild(rebuild) {}

    void readPanes(const ScriptRef& definition, std::vector<Pane>& panes) {
        eachOrSelf(definition, L"Panes", [&](const ScriptRef& pane) { readPane(pane, panes); });
    }

private:
    // The elements of the array `member`, or `object` itself when it has no such member.
    template <class Read>
    static void eachOrSelf(const ScriptRef& object, const wchar_t* member, Read&& read) {
        // This allows short definitions: an object with "Settings" but no "Panes", "Pages" or
        // "Columns" is read as one pane with one page and one column, and is asked for its
        // "IsVisible" at each level.
        const ScriptRef list = object[member];
        if (list.isPresent()) {
            list.requireElements(read);
        } else {
            read(object);
        }
    }

    // Watches the part's "IsVisible" for rebuilding, visible or not.
    bool isVisible(const ScriptRef& object) {
        const ScriptContextPropertyKey<bool> key =
            m_context.getKey<bool>(object[L"IsVisible"], true);
        m_context.addListener(m_rebuild, key);
        return *key.propertySet->findProperty(key);
    }

    // Appends a part, lets `fill` read its contents, and drops it again when it stayed empty.
    template <class Part, class Fill>
    void appendUnlessEmpty(std::vector<Part>& parts, Part part, Fill&& fill) {
        // Added before it is filled, so that `fill` works on the element in the vector. `fill`
        // must not add to `parts` itself, since a reallocation would leave its reference dangling.
        parts.push_back(std::move(part));
        fill(parts.back());
        if (isEmpty(parts.back()))
            parts.pop_back();
    }
    static bool isEmpty(const Pane& pane) { return pane.pages.empty(); }
    static bool isEmpty(const Page& page) { return page.columns.empty(); }
    static bool isEmpty(const Column& column) { return column.rows.empty(); }

    static int margin(const ScriptRef& value) {
        const boost::optional<double> number = value.tryNumber();
        return number ? ScriptTypes::truncateToInt(*number) : 0;
    }

    void readPane(const ScriptRef& object, std::vector<Pane>& panes) {
        // Nothing beneath a hidden part is read or watched; the listener on its own "IsVisible" is
        // what leads to reading it later.
        if (!isVisible(object))
            return;
        Pane pane;
        pane.leftMargin = margin(object[L"LeftMargin"]);
        pane.rightMargin = margin(object[L"RightMargin"]);
        appendUnlessEmpty(panes, std::move(pane), [&](Pane& added) {
            eachOrSelf(object, L"Pages",
                       [&](const ScriptRef& page) { readPage(page, added.pages); });
        });
    }

    void readPage(const ScriptRef& object, std::vector<Page>& pages) {
        if (!isVisible(object))
            return;
        appendUnlessEmpty(pages, Page{}, [&](Page& added) {
            eachOrSelf(object, L"Columns",
                       [&](const ScriptRef& column) { readColumn(column, added.columns); });
        });
    }

    void readColumn(const ScriptRef& object, std::vector<Column>& columns) {
        if (!isVisible(object))
            return;
        appendUnlessEmpty(columns, Column{}, [&](Column& added) {
            // Unlike the outer levels, a column has no short form: its rows come from "Settings"
            // alone.
            object[L"Settings"].requireElements(
                [&](const ScriptRef& row) { readRow(row, added.rows); });
        });
    }

    void readRow(const ScriptRef& object, std::vector<Row>& rows) {
        if (!isVisible(object))
            return;
        Row row;
        row.name = m_context.getKey<UiString>(object[L"Name"]);
        row.value = m_context.getKey<UiString>(object[L"Value"]);
        row.indent = m_context.getKey<double>(object[L"Indent"], 0.0);
        row.isEnabled = m_context.getKey<bool>(object[L"IsEnabled"], true);
        row.command = m_context.getKey<ScriptCommand>(object[L"Command"]);
        row.onSelected = m_context.getKey<ScriptCommand>(object[L"OnSelected"]);
        m_context.addListener(m_repaint, row.name);
        m_context.addListener(m_repaint, row.value);
        m_context.addListener(m_repaint, row.indent);
        m_context.addListener(m_repaint, row.isEnabled);
        rows.push_back(std::move(row));
    }

    ScriptContext& m_context;
    const ScriptContextOnChangedConnection& m_repaint;
    const ScriptContextOnChangedConnection& m_rebuild;
};

SettingsTable::Selection SettingsTable::Selection::decode(double code) {
    constexpr double largest = std::numeric_limits<std::uint32_t>::max();
    // Negative codes and NaN fail the comparison and become 0. The upper limit comes before the
    // cast, because converting a double outside the integer's range is undefined. As an example,
    // 2010305 gives pane 2, page 1, column 3, row 5.
    const std::uint32_t v = code > 0 ? static_cast<std::uint32_t>(std::min(code, largest)) : 0;
    return Selection{v / 1000000, (v % 1000000) / 10000, (v % 10000) / 100, v % 100};
}

double SettingsTable::Selection::encode() const {
    // decode gives the same indices back only while page, column and row each stay below 100, the
    // two digits they have in the code.
    return static_cast<std::uint32_t>(pane * 1000000u + page * 10000u + column * 100u + row);
}

void SettingsTable::read(const ScriptRef& definition, ScriptContext& context,
                         const ScriptContextOnChangedConnection& repaint,
                         const ScriptContextOnChangedConnection& rebuild) {
    // References to rows or other parts from an earlier read end here.
    m_panes.clear();
    Reader(context, repaint, rebuild).readPanes(definition, m_panes);
}

// The panes share one page index, so the pane with the most pages sets its range; a pane with
// fewer stays on its last page beyond that. An empty table gives 0.
std::uint32_t SettingsTable::maxPageCount() const {
    std::uint32_t most = 0;
    for (const Pane& pane : m_panes)
        most = std::max(most, countOf(pane.pages));
    return most;
}

// Counts the columns of all pages, not just the one shown, so turning a page does not change the
// result.
std::size_t SettingsTable::tallestColumn(const Pane& pane) {
    std::size_t rows = 0;
    for (const Page& page : pane.pages) {
        for (const Column& column : page.columns)
            rows = std::max(rows, column.rows.size());
    }
    return rows;
}

const SettingsTable::Page& SettingsTable::pageOfPane(const Pane& pane, const Selection& selection) {
    return entryOrLast(pane.pages, selection.page);
}

SettingsTable::Page& SettingsTable::pageOfPane(Pane& pane, const Selection& selection) {
    return entryOrLast(pane.pages, selection.page);
}

const SettingsTable::Pane& SettingsTable::currentPane(const Selection& selection) const {
    return entryOrLast(m_panes, selection.pane);
}

const SettingsTable::Page& SettingsTable::currentPage(const Selection& selection) const {
    return pageOfPane(currentPane(selection), selection);
}

const SettingsTable::Column& SettingsTable::currentColumn(const Selection& selection) const {
    return entryOrLast(currentPage(selection).columns, selection.column);
}

const SettingsTable::Row& SettingsTable::currentRow(const Selection& selection) const {
    return entryOrLast(currentColumn(selection).rows, selection.row);
}

void SettingsTable::moveDown(Selection& selection) const {
    const std::uint32_t rows = countOf(currentColumn(selection).rows);
    // A column has at least one row, so rows - 1 cannot wrap. At or beyond the last row the
    // selection goes on to the first row of the next pane, keeping its page and column.
    if (selection.row < rows - 1) {
        ++selection.row;
        return;
    }
    // A pane index beyond the panes stands for the last pane, so it wraps to the first.
    selection.pane = selection.pane >= lastPane() ? 0 : selection.pane + 1;
    selection.row = 0;
}

void SettingsTable::moveUp(Selection& selection) const {
    const std::uint32_t rows = countOf(currentColumn(selection).rows);
    // Brought into range first, so that the step starts from the row the lookups give: row 7 in a
    // column of 3 becomes 2 and then moves to 1. Otherwise it would become 6, which still stands
    // for the same last row.
    if (selection.row >= rows)
        selection.row = rows - 1;
    if (selection.row > 0) {
        --selection.row;
        return;
    }
    const std::uint32_t pane = std::min(selection.pane, lastPane());
    selection.pane = pane == 0 ? lastPane() : pane - 1;
    // Comes after the change of pane, since the count has to be that of the new pane's column.
    selection.row = countOf(currentColumn(selection).rows) - 1;
}

void SettingsTable::moveRight(Selection& selection) const {
    const std::uint32_t columns = countOf(currentPage(selection).columns);
    if (selection.column < columns - 1) {
        ++selection.column;
    } else if (maxPageCount() <= 1) {
        // With a single page everywhere, the selection wraps to the first column; with several
        // pages it goes on to the next page and stays put at the last.
        selection.column = 0;
    } else if (selection.page != maxPageCount() - 1) {
        // The limit comes from the pane with the most pages: in a pane of one page beside a pane
        // of three, the index still runs from 0 to 2 and turns the other pane. The row is kept,
        // and a shorter column shows its last row for it.
        selection.column = 0;
        ++selection.page;
    }
}

void SettingsTable::moveLeft(Selection& selection) const {
    const std::uint32_t columns = countOf(currentPage(selection).columns);
    // Brought into range for the same reason as the row in moveUp.
    if (selection.column >= columns)
        selection.column = columns - 1;
    if (selection.column > 0) {
        --selection.column;
    } else if (maxPageCount() <= 1) {
        selection.column = columns - 1;
    } else if (selection.page > 0) {
        --selection.page;
        // The page has changed by now, so this is the last column of the page before, which may
        // have more or fewer columns.
        selection.column = countOf(currentPage(selection).columns) - 1;
    }
}

}  // namespace Ui
