/*
 * Picks the number formatter and unit for a value from the display mode given at construction. The
 * style matters only in the plain and scale-factor modes. Scale labels reuse format and pass its
 * value text through trimTrailingZeros, a free function that other texts can share.
 */
#include "meter/screens/measurement/ReadingFormat.h"

#include "meter/core/FatalCheck.h"
#include "meter/core/NumberFormatting.h"

ReadingFormat::ReadingFormat(int mode, std::wstring unit, bool hasDbReference, int rangeExponent)
    : m_mode(mode),
      m_unit(std::move(unit)),
      m_hasDbReference(hasDbReference),
      m_rangeExponent(rangeExponent) {}

FormattedNumber ReadingFormat::format(double value, Style style) const {
    switch (m_mode) {
        case plain:
        case scaleFactor:
            if (style == autoStyle) {
                return formatNumberAuto(value, m_unit);
            }
            if (style == statisticsStyle) {
                return formatNumberMinExponent(value, m_unit, m_rangeExponent);
            }
            return formatNumber(value, m_unit, m_rangeExponent);
        case dbm:
            // dB states a ratio to a reference, while dBm is a level relative to one milliwatt.
            return formatNumberExponentOne(value, m_hasDbReference ? L"dB" : L"dBm");
        case exposure:
            return formatNumberAuto(value, m_unit);
        case normalized:
            return formatFixedNumber(value);
        case density:
            return formatNumber(value, densityUnit(), m_rangeExponent);
        default:
            // This call must not return, because no value follows it for the caller; the same
            // holds in placeholder.
            reportFailure("readingDisplayMode() failed!", "UiManagerMeasurementScreenState",
                          __LINE__);
    }
}

FormattedNumber ReadingFormat::placeholder() const {
    switch (m_mode) {
        case plain:
        case exposure:
        case scaleFactor:
            return formatInvalidNumber(m_unit);
        case dbm:
            return formatInvalidDbm();
        case normalized:
            return formatInvalidPlain();
        case density:
            return formatInvalidNumber(densityUnit());
        default:
            reportFailure("readingDisplayMode() failed!", "UiManagerMeasurementScreenState",
                          __LINE__);
    }
}

std::wstring ReadingFormat::scaleLabel(double value) const {
    return trimTrailingZeros(format(value, rangeStyle).value);
}

std::wstring ReadingFormat::densityUnit() const {
    return m_unit + L"/cm\u00B2";
}

std::wstring trimTrailingZeros(std::wstring text) {
    // Without this test the loop below would eat the zeros of a whole number and turn "100" into
    // "1".
    if (text.find(L'.') == std::wstring::npos) {
        return text;
    }
    while (!text.empty() && text.back() == L'0') {
        text.pop_back();
    }
    // Comes after the zeros are gone: "20.00" is "20." by now. The point stopped the loop, so the
    // zero in front of it survives.
    if (!text.empty() && text.back() == L'.') {
        text.pop_back();
    }
    // A value a rounding error below zero prints as "-0"; a zero has no sign.
    if (text == L"-0") {
        return L"0";
    }
    return text;
}
