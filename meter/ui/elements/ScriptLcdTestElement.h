#pragma once
// The display test: the element's area filled with one of ten stripe patterns, so that every row
// and column of the display can be inspected: horizontal stripes in five positions, then vertical
// stripes in five positions. Every key but Power steps to the next pattern; Power runs the
// "ExitCommand", which leaves the test.

#include "meter/ui/ScriptCommand.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptLcdTestElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::lcdTest;
    static constexpr int patternCount = 10;

    ScriptLcdTestElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    KeyMask keyMask() override;
    void handleKey(int keyIndex) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    int pattern() const { return m_pattern; }

private:
    void nextPattern();

    ScriptContextPropertyKey<ScriptCommand> m_exitCommand;
    int m_pattern = 0;
};

}  // namespace Ui
