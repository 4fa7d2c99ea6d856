#include "meter/screens/measurement/TrackTexts.h"

#include <cmath>
#include <cwchar>

#include "meter/screens/measurement/ReadingFormat.h"

namespace {

std::wstring twoDecimals(double value) {
    wchar_t text[400];
    std::swprintf(text, std::size(text), L"%.2f", value);
    return text;
}

}  // namespace

std::wstring formatTwoDecimals(bool isSigned, double value) {
    if (!isSigned) {
        return twoDecimals(value);
    }
    return (value < 0.0 ? L"\u2212" : L"+") + twoDecimals(std::fabs(value));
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
