#pragma once
// The fonts of the reading element: the largest number font, and the units font in proportion
// to it, in which the sample number and units texts fit a box side by side on one baseline. The
// search starts from a 1000-pixel character height and shrinks by the ratio by which the samples
// overflow the box, down to a character height of 1 (an empty box could never be fitted).

#include <string>

#include <boost/optional.hpp>

#include "meter/ui/cegui/Font.h"
#include "platform/gdi/Gdi.h"

namespace Ui {

class ReadingFonts {
public:
    // Fits the fonts made from `font` (its height ignored) to the box; returns the samples' size.
    SIZE fit(HDC dc, const std::wstring& numberSample, const std::wstring& unitsSample,
             LOGFONTW font, double unitsProportion, int width, int height);

    bool isFitted() const { return m_number.has_value(); }
    HFONT numberFont() const { return *m_number; }
    HFONT unitsFont() const { return *m_units; }
    // Width of the units sample in the units font.
    int unitsWidth() const { return m_unitsWidth; }
    // Descent of the units font: both texts stand on a baseline this far above the box's bottom.
    int baselineOffset() const { return m_baselineOffset; }

private:
    boost::optional<cegui::Font> m_number;
    boost::optional<cegui::Font> m_units;
    int m_unitsWidth = 0;
    int m_baselineOffset = 0;
};

}  // namespace Ui
