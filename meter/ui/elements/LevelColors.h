#pragma once
// The colours of reading levels, copied from a "LevelColors" list when an element loads: level 0
// is shown in the element's own colour, level n in the n-th colour, and levels above the list's
// length in its last colour.

#include <vector>

#include "meter/ui/ScriptRef.h"
#include "platform/gdi/Gdi.h"

namespace Ui {

class ScriptContext;

class LevelColors {
public:
    // The list's current colours; the list is required ("Not a binding" when absent).
    void read(ScriptContext& context, const ScriptRef& value);

    // A level that is negative or not a number counts as 0.
    COLORREF colourFor(double level, COLORREF normal) const;
    std::size_t size() const { return m_colours.size(); }

private:
    std::vector<COLORREF> m_colours;
};

}  // namespace Ui
