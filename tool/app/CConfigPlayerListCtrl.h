#pragma once
// The operation list of the profile page: four columns (operation, folder, files, options), one
// row per operation description with a state image in its first column (0 none, 1 disabled,
// 2 enabled, 3 in error), and per cell a tool-tip text and colours. Rows are selected one at a
// time. The model holds what the list control shows; the page decides.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "tool/app/ModelNotifier.h"

class COpInfo;

class CConfigPlayerListCtrl : public ostrel::ModelNotifier {
public:
    static constexpr int columnCount = 4;
    static constexpr COLORREF windowTextColor = 0x000000;
    static constexpr COLORREF windowColor = 0xFFFFFF;
    // The background of a cell the in-place editor changed.
    static constexpr COLORREF editedColor = 0xC0FFC0;
    static constexpr std::size_t maxTipLength = 80;

    enum StateImage { stateNone = 0, stateDisabled = 1, stateEnabled = 2, stateError = 3 };

    struct Cell {
        std::wstring text;
        std::wstring tip;
        COLORREF textColor = windowTextColor;
        COLORREF background = windowColor;
    };
    struct Row {
        std::array<Cell, columnCount> cells;
        COpInfo* operation = nullptr;
        int state = stateNone;
    };
    struct Column {
        std::wstring title;
        int twelfths;  // of the list's client width
    };

    bool HasColumns() const { return !m_columns.empty(); }
    void SetColumns(std::vector<Column> columns);
    const std::vector<Column>& Columns() const { return m_columns; }

    void DeleteAllItems();
    int InsertItem(COpInfo* operation, const std::wstring& text, int state);
    void SetCell(int row, int column, const std::wstring& text, const std::wstring& tip);
    void SetState(int row, int state);
    // The cell the in-place editor wrote.
    void SetEdited(int row, int column, const std::wstring& text);

    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    const Row& GetRow(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    int GetState(int row) const { return m_rows[static_cast<std::size_t>(row)].state; }
    COpInfo* GetOperation(int row) const;
    // The tool tip of a cell, at most 80 characters; none for an empty tip.
    std::optional<std::wstring> GetTip(int row, int column) const;

    void SetSelection(int row);
    int GetSelection() const { return m_selection; }
    void EnableWindow(bool enabled);
    bool IsWindowEnabled() const { return m_enabled; }

private:
    bool Valid(int row) const { return row >= 0 && row < GetItemCount(); }

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    int m_selection = -1;
    bool m_enabled = true;
};
