#pragma once
// The row of four soft-key captions along the bottom of the screen. It shows the commands of its
// "Commands" property two pages at a time when there are more than four (arrow keys of its own
// page through them), shows a flagged command as a solid block, and shows "Keypad locked" in
// place of the captions while the keypad is frozen. A soft key first records where a pop-up
// opened by its command should appear (above the key), then runs the command.

#include <array>

#include "meter/ui/ScriptCommand.h"
#include "meter/ui/ScriptContextArrayPropertyKey.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptMenubarElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::menubar;
    static constexpr WORD nextPageIcon = 105;
    static constexpr WORD previousPageIcon = 106;
    static constexpr UINT keypadLockedString = 10047;

    ScriptMenubarElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    KeyMask keyMask() override;
    void handleKey(int keyIndex) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    const std::array<ScriptCommand, 4>& softKeys() const { return m_softKeys; }
    int page() const { return m_page; }

private:
    void fillSoftKeys();
    void previousPage();
    void nextPage();
    void drawCaptions(HDC dc, const RECT& rect, int captionHeight);

    ScriptContextPropertyKey<LOGFONTW> m_font;
    ScriptContextArrayPropertyKey<ScriptCommand> m_commands;
    ScriptContextOnChangedConnection m_commandsConnection;
    ScriptContextPropertyKey<bool> m_keypadFreeze;
    ScriptContextOnChangedConnection m_keypadFreezeConnection;
    int m_page = 0;
    std::array<ScriptCommand, 4> m_softKeys;
    int m_barHeight = 0;
};

}  // namespace Ui
