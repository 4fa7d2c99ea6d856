/*
 * Stores the rows, cell texts, colours and selection that a view draws, and calls Changed after a
 * change so that the view can follow. Setters check the row and column numbers they get, and a bad
 * one changes no row. The operations are borrowed pointers: the list neither creates nor deletes
 * them, so a row's pointer is good only while its operation lives.
 */
#include "tool/app/CConfigPlayerListCtrl.h"

void CConfigPlayerListCtrl::SetColumns(std::vector<Column> columns) {
    m_columns = std::move(columns);
    Changed();
}

void CConfigPlayerListCtrl::DeleteAllItems() {
    m_rows.clear();
    // The old index would otherwise select whatever row is inserted there next.
    m_selection = -1;
    Changed();
}

int CConfigPlayerListCtrl::InsertItem(COpInfo* operation, const std::wstring& text, int state) {
    Row row;
    row.operation = operation;
    row.cells[0].text = text;
    row.state = state;
    m_rows.push_back(std::move(row));
    Changed();
    return GetItemCount() - 1;
}

void CConfigPlayerListCtrl::SetCell(int row, int column, const std::wstring& text, const std::wstring& tip) {
    if (!Valid(row) || column < 0 || column >= columnCount) {
        return;
    }
    auto& cell = m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
    // The colours stay: a cell marked by SetEdited keeps its background until the rows are
    // rebuilt.
    cell.text = text;
    cell.tip = tip;
    Changed();
}

void CConfigPlayerListCtrl::SetState(int row, int state) {
    if (Valid(row)) {
        m_rows[static_cast<std::size_t>(row)].state = state;
        Changed();
    }
}

void CConfigPlayerListCtrl::SetEdited(int row, int column, const std::wstring& text) {
    if (!Valid(row) || column < 0 || column >= columnCount) {
        return;
    }
    auto& cell = m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
    cell.text = text;
    cell.textColor = windowTextColor;
    cell.background = editedColor;
    Changed();
}

COpInfo* CConfigPlayerListCtrl::GetOperation(int row) const {
    return Valid(row) ? m_rows[static_cast<std::size_t>(row)].operation : nullptr;
}

std::optional<std::wstring> CConfigPlayerListCtrl::GetTip(int row, int column) const {
    if (!Valid(row) || column < 0 || column >= columnCount) {
        return std::nullopt;
    }
    const auto& tip = m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)].tip;
    if (tip.empty()) {
        return std::nullopt;
    }
    // A tip of 100 characters is cut to its first 80; a shorter one comes whole.
    return tip.substr(0, maxTipLength);
}

void CConfigPlayerListCtrl::SetSelection(int row) {
    m_selection = Valid(row) ? row : -1;
    Changed();
}

void CConfigPlayerListCtrl::EnableWindow(bool enabled) {
    m_enabled = enabled;
    Changed();
}
