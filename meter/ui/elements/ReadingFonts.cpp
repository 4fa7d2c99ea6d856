#include "meter/ui/elements/ReadingFonts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"

namespace Ui {

namespace {

constexpr int largestHeight = -1000;

// How much the samples must shrink to fit: below 1 when they overflow the box.
double fitRatio(SIZE samples, int width, int height) {
    // Empty samples have no width and fit any box's width.
    const double byWidth =
        samples.cx == 0 ? std::numeric_limits<double>::infinity() : double(width) / samples.cx;
    return std::min(byWidth, double(height) / samples.cy);
}

// The next, smaller height (negative character heights): by the ratio, yet at least one pixel
// smaller, and never past a character height of 1.
int shrink(int h, double ratio) {
    const int next = static_cast<int>(std::trunc(h * ratio));
    return std::clamp(next, h + 1, -1);
}

}  // namespace

SIZE ReadingFonts::fit(HDC dc, const std::wstring& numberSample, const std::wstring& unitsSample,
                       LOGFONTW font, double unitsProportion, int width, int height) {
    int h = largestHeight;
    SIZE size{};
    for (;;) {
        font.lfHeight = h;
        m_number.emplace(font);
        font.lfHeight = ScriptTypes::truncateToInt(h * unitsProportion);
        m_units.emplace(font);

        cegui::SelectedObject selection(dc, m_units->handleRef());
        const SIZE units = cegui::textExtent(dc, unitsSample);
        const TEXTMETRICW unitsMetrics = cegui::textMetrics(dc);
        selection.release();
        selection.select(m_number->handleRef());
        const SIZE number = cegui::textExtent(dc, numberSample);
        const TEXTMETRICW numberMetrics = cegui::textMetrics(dc);

        const int capUnits = unitsMetrics.tmAscent - unitsMetrics.tmInternalLeading;
        const int capNumber = numberMetrics.tmAscent - numberMetrics.tmInternalLeading;
        size = SIZE{number.cx + units.cx, std::max(capNumber, capUnits) + unitsMetrics.tmDescent};
        m_unitsWidth = units.cx;
        m_baselineOffset = unitsMetrics.tmDescent;

        const double ratio = fitRatio(size, width, height);
        if (!(ratio < 1.0) || h == -1)
            break;
        h = shrink(h, ratio);
    }
    return size;
}

}  // namespace Ui
