#pragma once
// A vertical pop-up menu: one row per command of "Commands" (a caption, and an arrow on rows that
// lead to a sub-menu), a frame around the whole and the selected row as a solid bar. Up and Down
// move the selection with wrap-around and write it to "SelectedIndex"; Enter runs the selected row
// and then "OnOk"; Right runs the selected sub-menu row (or "OnSubMenu") after giving the display
// an anchor beside the row, where the pop-up it opens is placed.
//
// The whole menu is rendered once per change into a black-and-white image; a paint copies the
// visible window of it, painting black in the foreground colour and leaving what lies under white.
// A menu taller than its rectangle scrolls so that the selected row stays centred, with a dithered
// fade at an edge where rows are hidden.

#include <limits>

#include "meter/ui/ScriptCommand.h"
#include "meter/ui/ScriptContextArrayPropertyKey.h"
#include "meter/ui/UiString.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptMenuElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::menu;
    static constexpr WORD subMenuIcon = 128;
    static constexpr int rowHeight = 21;
    // The farthest a selection set from outside is taken (either way): far beyond any row, and
    // near enough that the rows' pixel arithmetic stays within an int.
    static constexpr int farthestSelection = std::numeric_limits<int>::max() / (4 * rowHeight);

    ScriptMenuElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    KeyMask keyMask() override;
    void handleKey(int keyIndex) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    int selected() const { return m_selected; }
    SIZE menuSize() const { return SIZE{m_width, m_height}; }

private:
    void onPropertiesChanged();
    void rebuild();
    void select(int row);
    // Up (-1) or Down (+1) with wrap-around; from a selection that names no row, Down goes to the
    // first row and Up to the last.
    void step(int delta);
    void enter();
    void openSubMenu();
    // How far the image is scrolled so that the selected row is centred in `rect`.
    int scrollOffset(const RECT& rect) const;

    ScriptContextOnChangedConnection m_connection;
    ScriptContextPropertyKey<LOGFONTW> m_font;
    ScriptContextArrayPropertyKey<ScriptCommand> m_commands;
    ScriptContextPropertyKey<ScriptCommand> m_onOk;
    ScriptContextPropertyKey<ScriptCommand> m_onSubMenu;
    ScriptContextPropertyKey<double> m_selectedIndexKey;
    ScriptContextPropertyKey<UiString> m_fit;
    cegui::MemoryDc m_image;
    int m_selected = 0;
    int m_width = 0;
    int m_height = 0;
    RECT m_lastRect{};
    int m_holdCount = 0;
};

}  // namespace Ui
