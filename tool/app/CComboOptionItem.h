#pragma once
// The in-place drop-down list that edits one cell of the operation list: it offers the command
// lists of the operation's ucl.xml. Enter and Escape end it; Escape changes nothing. When it loses
// the focus with an entry chosen it hands the entry to the list as the end of a label edit.

#include <optional>
#include <string>
#include <vector>

class CComboOptionItem {
public:
    CComboOptionItem(int row, int column, std::vector<std::wstring> items, int selection)
        : m_row(row), m_column(column), m_items(std::move(items)), m_selection(selection) {}

    int GetRow() const { return m_row; }
    int GetColumn() const { return m_column; }
    const std::vector<std::wstring>& GetItems() const { return m_items; }
    int GetSelection() const { return m_selection; }
    void SetSelection(int index) {
        if (index >= -1 && index < static_cast<int>(m_items.size())) m_selection = index;
    }
    void PressEscape() { m_escape = true; }
    bool EscapePressed() const { return m_escape; }
    // What the end of the edit carries: the chosen text, none after Escape or without a choice.
    std::optional<std::wstring> Result() const {
        if (m_escape || m_selection < 0) return std::nullopt;
        return m_items[static_cast<std::size_t>(m_selection)];
    }
    bool HasSelection() const { return m_selection >= 0; }

private:
    int m_row;
    int m_column;
    std::vector<std::wstring> m_items;
    int m_selection;
    bool m_escape = false;
};
