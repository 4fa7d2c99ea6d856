#pragma once
// One line of text as a label on its own background box, in a font fixed when the element is
// loaded. While "Flash" is true the label is shown and hidden on alternate animation ticks.

#include <optional>

#include "meter/ui/UiString.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptSpecialTextElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::specialText;

    ScriptSpecialTextElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void tick(bool& needsRedraw) override;
    void loadProperties(const ScriptRef& definition) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    bool isShown() const { return m_phase == 1; }

private:
    void onFlashChanged();

    bool m_flashing = false;
    // 1 while the label is shown, 0 while it is hidden.
    int m_phase = 1;
    std::optional<cegui::Font> m_labelFont;
    ScriptContextPropertyKey<UiString> m_text;
    ScriptContextPropertyKey<UiString> m_fit;
    ScriptContextPropertyKey<bool> m_flash;
    ScriptContextOnChangedConnection m_flashConnection;
    ScriptContextOnChangedConnection m_textConnection;
};

}  // namespace Ui
