#pragma once
// The texts of a String[] property as a selectable list in columns: the items fill the first
// column from top to bottom, then the next. As many columns as fit are shown; with more, the view
// pages sideways so that the selected item's column shows, with an arrow at the edge beyond which
// more columns lie. The selected item is drawn in swapped colours. Up and Down move the selection
// through the whole list (from the foot of a column to the head of the next), Left and Right
// across the columns, all with wrap-around; the selection is written to "SelectedIndex". Enter
// runs "OnOk".

#include "meter/ui/ScriptCommand.h"
#include "meter/ui/ScriptContextArrayPropertyKey.h"
#include "meter/ui/UiString.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class PagingArrows;

class ScriptListElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::list;

    ScriptListElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    KeyMask keyMask() override;
    void handleKey(int keyIndex) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    int selected() const { return m_selected; }
    int firstColumn() const { return m_firstColumn; }
    int rowsPerColumn() const { return m_rowsPerColumn; }

private:
    // What the list's measures come from: the row height, the widest item and the item count.
    struct Measures {
        int rowHeight;
        int columnWidth;
        int count;
    };
    Measures measure(HDC dc) const;
    void onPropertiesChanged();
    void select(int index);
    // The selection counted as the nearest item, for the keys and paging.
    int selectedItem(int count) const;

    ScriptContextOnChangedConnection m_connection;
    ScriptContextPropertyKey<LOGFONTW> m_font;
    ScriptContextPropertyKey<double> m_rowHeight;
    ScriptContextArrayPropertyKey<UiString> m_items;
    ScriptContextPropertyKey<ScriptCommand> m_onOk;
    ScriptContextPropertyKey<double> m_selectedIndexKey;
    int m_selected = 0;
    int m_firstColumn = 0;
    int m_rowsPerColumn = 1;
};

}  // namespace Ui
