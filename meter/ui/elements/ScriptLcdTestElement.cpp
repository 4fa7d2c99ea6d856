#include "meter/ui/elements/ScriptLcdTestElement.h"

#include "meter/ui/Keys.h"
#include "meter/ui/cegui/Bitmap.h"
#include "meter/ui/cegui/BrushOriginScope.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"

namespace Ui {

namespace {

// 8 x 8 monochrome stripes, four pixels black and four white.
constexpr WORD horizontalStripes = 111;
constexpr WORD verticalStripes = 112;
constexpr int horizontalPatterns = 5;

}  // namespace

ScriptLcdTestElement::ScriptLcdTestElement(std::wstring name, LayoutInterface* layout,
                                           ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptLcdTestElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_exitCommand = context().getKey<ScriptCommand>(definition[L"ExitCommand"]);
}

ScriptGuiElement::KeyMask ScriptLcdTestElement::keyMask() {
    return (1u << keyCount) - 1;
}

void ScriptLcdTestElement::handleKey(int keyIndex) {
    if (keyIndex == keyPower) {
        const ScriptCommand exit = currentValue(m_exitCommand);
        exit.run();
    } else {
        nextPattern();
    }
}

void ScriptLcdTestElement::nextPattern() {
    m_pattern = (m_pattern + 1) % patternCount;
    invalidate();
}

void ScriptLcdTestElement::draw(HDC dc, const RECT&) {
    // Each step moves the stripes by one pixel: down for the horizontal ones, right for the
    // vertical ones. Black is drawn in the DC's text colour, white in its background colour.
    const bool horizontal = m_pattern < horizontalPatterns;
    const cegui::Bitmap stripes(horizontal ? horizontalStripes : verticalStripes);
    const POINT origin =
        horizontal ? POINT{0, m_pattern} : POINT{m_pattern - horizontalPatterns, 0};
    const cegui::BrushOriginScope brushOrigin(dc, origin);
    const cegui::SelectedObject brush(dc, CreatePatternBrush(stripes), false);
    // The whole region being painted, not only the element's rectangle.
    RECT box{};
    GetClipBox(dc, &box);
    cegui::patBlt(dc, box, PATCOPY);
}

SIZE ScriptLcdTestElement::preferredSize(HDC, int availableWidth, int availableHeight) {
    return SIZE{availableWidth, availableHeight};
}

}  // namespace Ui
