/*
 * Prints the magnitude first and adds the sign as text, so that the sign can depend on the digits
 * shown.
 */
#include "meter/screens/measurement/TrackTexts.h"

#include <cmath>
#include <cwchar>

#include "meter/screens/measurement/ReadingFormat.h"

namespace {

std::wstring twoDecimals(double value) {
    // The largest double has 309 digits before the point, so 400 characters hold any finite value.
    wchar_t text[400];
    std::swprintf(text, std::size(text), L"%.2f", value);
    return text;
}

}  // namespace

std::wstring formatTwoDecimals(bool isSigned, double value) {
    const std::wstring magnitude = twoDecimals(std::fabs(value));
    // A value that rounds to zero reads as the zero it shows.
    const bool negative = value < 0.0 && magnitude != twoDecimals(0.0);
    // For -0.004 the magnitude reads "0.00", so the result is "0.00" unsigned and "+0.00" signed.
    if (!isSigned) {
        return negative ? L"-" + magnitude : magnitude;
    }
    return (negative ? L"\u2212" : L"+") + magnitude;
}

std::wstring formatMillimetres(bool isSigned, double value, bool withUnit) {
    if (!std::isfinite(value)) {
        return L"---   ";
    }
    return formatTwoDecimals(isSigned, value) + (withUnit ? L"mm" : L"");
}

std::wstring formatTrackScaleLabel(double value) {
    return trimTrailingZeros(formatTwoDecimals(false, value));
}
