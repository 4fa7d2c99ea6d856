/*
 * Copies a script's colour list once and then picks from the copy by level, without going back to
 * the script.
 */
#include "meter/ui/elements/LevelColors.h"

#include <cmath>

#include "meter/ui/ScriptContext.h"

namespace Ui {

void LevelColors::read(ScriptContext& context, const ScriptRef& value) {
    const auto colours = context.getArray(context.makeArrayKey<DWORD>(value));
    m_colours.assign(colours.begin(), colours.end());
}

COLORREF LevelColors::colourFor(double level, COLORREF normal) const {
    if (!(level >= 1) || m_colours.empty())
        return normal;
    const double last = static_cast<double>(m_colours.size());
    // Comparing before the cast keeps huge levels out of the integer conversion. With three
    // colours, 2.7 gives k = 2, index 1.
    const std::size_t k = level >= last ? m_colours.size() : static_cast<std::size_t>(level);
    return m_colours[k - 1];
}

}  // namespace Ui
