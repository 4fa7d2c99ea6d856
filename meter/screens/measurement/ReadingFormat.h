#pragma once
// How a measurement screen turns a value in display units into text: the formatter of each
// reading display mode, the placeholder that reserves the widest text of the mode, and the scale
// labels. A plain value: the screens build one from what the mediator says at the moment, and the
// needle's label formatter carries a copy to the display thread, so nothing here reaches back
// into a screen or the mediator.

#include <string>

#include "meter/core/FormattedNumber.h"

class ReadingFormat {
public:
    // The reading display modes the mediator reports.
    enum Mode { plain = 0, dbm = 1, exposure = 2, scaleFactor = 3, normalized = 4, density = 5 };

    // Which number formatter the plain and scale-factor modes use.
    enum Style {
        // At the current range's exponent: live readings, scale labels, minimum and maximum.
        rangeStyle = 0,
        // At the value's own exponent: the pass/fail limits, a log run's results.
        autoStyle = 1,
        // At the range's exponent or the value's own when that is larger: statistics.
        statisticsStyle = 2,
    };

    ReadingFormat(int mode, std::wstring unit, bool hasDbReference, int rangeExponent);

    // A display mode outside 0 to 5 is a fatal check.
    FormattedNumber format(double value, Style style) const;
    FormattedNumber placeholder() const;
    // The value text at the range's exponent without trailing zeros: 1.500 gives "1.5", "20.00"
    // gives "20"; a label has no unit.
    std::wstring scaleLabel(double value) const;

    int mode() const { return m_mode; }

private:
    std::wstring densityUnit() const;

    int m_mode;
    std::wstring m_unit;
    bool m_hasDbReference;
    int m_rangeExponent;
};

// Removes the trailing "0" characters of a text that holds a ".", then a trailing "."; a text
// without a point ("----") stays; a zero loses its sign ("-0.000" gives "0").
std::wstring trimTrailingZeros(std::wstring text);
