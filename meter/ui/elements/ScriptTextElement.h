#pragma once
// One text of the script context in the element's rectangle, in a script font, aligned left,
// centred or right at the top, wrapped at word boundaries or, with "ShrinkToFit", kept on one line
// in a font shrunk until it fits the width. Its preferred size is the extent of its "Fit" sample
// (the text itself when there is none) within the offered space.

#include "meter/ui/UiString.h"
#include "meter/ui/cegui/DrawTextFormat.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptTextElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::text;

    ScriptTextElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

private:
    // The font of the key, shrunk to fit `width` when "ShrinkToFit" is set.
    LOGFONTW fontFor(HDC dc, const std::wstring& text, int width) const;

    cegui::DrawTextFormat m_format{};
    ScriptContextPropertyKey<UiString> m_text;
    ScriptContextOnChangedConnection m_textConnection;
    ScriptContextPropertyKey<LOGFONTW> m_font;
    ScriptContextPropertyKey<UiString> m_fit;
    ScriptContextPropertyKey<bool> m_shrink;
};

}  // namespace Ui
