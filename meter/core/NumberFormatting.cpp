/*
 * Turns doubles into four-digit display text with an SI prefix, and reads such text back. An
 * exponent, fixed by the caller or taken from toMantissaExponent(), picks a row of displayTable;
 * formatNumber() scales the value to an integer with it and digitText() places the point.
 * formatScientific() and formatGeneral() do without the table. Parsing takes the leading number
 * first and then scales it by the prefix character behind it. Neither direction depends on the
 * process locale.
 */
#include "meter/core/NumberFormatting.h"

#include <locale.h>
#include <stdlib.h>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/kernel/Debug.h"

namespace {

constexpr int lowestExponent = -15;
constexpr int highestExponent = 14;

// One row per display exponent: |v| x scale is the four-digit number to print.
struct DisplayRow {
    int exponent;
    const wchar_t* prefix;
    double scale;
    int digitsAfterPoint;
};

// Rows must ascend by one exponent without gaps, because formatNumber() indexes them by exponent -
// lowestExponent. For 47000 the exponent is 4: 47000 x 1e-1 = 4700 with two digits after the
// point, so "47.00" and "k".
constexpr DisplayRow displayTable[] = {
    {-15, L"f", 1e18, 3}, {-14, L"f", 1e17, 2},    {-13, L"f", 1e16, 1},    {-12, L"p", 1e15, 3},
    {-11, L"p", 1e14, 2}, {-10, L"p", 1e13, 1},    {-9, L"n", 1e12, 3},     {-8, L"n", 1e11, 2},
    {-7, L"n", 1e10, 1},  {-6, L"\u00B5", 1e9, 3}, {-5, L"\u00B5", 1e8, 2}, {-4, L"\u00B5", 1e7, 1},
    {-3, L"m", 1e6, 3},   {-2, L"m", 1e5, 2},      {-1, L"m", 1e4, 1},      {0, L"", 1e3, 3},
    {1, L"", 1e2, 2},     {2, L"", 1e1, 1},        {3, L"k", 1e0, 3},       {4, L"k", 1e-1, 2},
    {5, L"k", 1e-2, 1},   {6, L"M", 1e-3, 3},      {7, L"M", 1e-4, 2},      {8, L"M", 1e-5, 1},
    {9, L"G", 1e-6, 3},   {10, L"G", 1e-7, 2},     {11, L"G", 1e-8, 1},     {12, L"T", 1e-9, 3},
    {13, L"T", 1e-10, 2}, {14, L"T", 1e-11, 1},
};
// Proves only the number of rows; rows in the wrong order would still compile.
static_assert(std::size(displayTable) == highestExponent - lowestExponent + 1);

struct PrefixRow {
    const wchar_t* prefix;
    int exponent;
    double factor;
    double inverseFactor;
};

constexpr PrefixRow prefixTable[] = {
    {L"T", 12, 1e12, 1e-12}, {L"G", 9, 1e9, 1e-9},     {L"M", 6, 1e6, 1e-6},
    {L"k", 3, 1e3, 1e-3},    {L"K", 3, 1e3, 1e-3},     {L"", 0, 1, 1},
    {L"m", -3, 1e-3, 1e3},   {L"u", -6, 1e-6, 1e6},    {L"\u00B5", -6, 1e-6, 1e6},
    {L"n", -9, 1e-9, 1e9},   {L"p", -12, 1e-12, 1e12}, {L"f", -15, 1e-15, 1e15},
};

int clampExponent(int exponent) {
    return std::clamp(exponent, lowestExponent, highestExponent);
}

// Out-of-range doubles convert to the nearest int, as the meter's processor converts them.
int saturatedInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Tested before the cast, since converting a double beyond the range of int is undefined.
    // Infinity ends here too, and formatNumber() then shows "----".
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

// The digits of n with k of them after the point, at least one before it.
std::wstring digitText(int n, int k) {
    std::wstring text;
    // The loop runs on until the point and one digit before it are written, which supplies leading
    // zeros: n = 5, k = 3 gives "0.005"; n = 1234, k = 3 gives "1.234".
    while (n != 0 || k >= 0) {
        if (k == 0) {
            text.insert(text.begin(), L'.');
        }
        text.insert(text.begin(), static_cast<wchar_t>(L'0' + n % 10));
        n /= 10;
        --k;
    }
    return text;
}

locale_t cLocale() {
    // Made once and kept, so that strtod_l() takes '.' as the decimal point whatever locale the
    // process has set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

bool isSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}
bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// The longest prefix of `text` that reads as a decimal number (after leading white space): its
// value and the index after it; 0 and index 0 when there is none.
std::pair<double, std::size_t> readLeadingNumber(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    std::string number;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        number += text[i] == L'-' ? "-" : "";
        ++i;
    }
    std::size_t digits = 0;
    auto takeDigits = [&] {
        while (i < text.size() && isDigit(text[i])) {
            number += static_cast<char>(text[i++]);
            ++digits;
        }
    };
    takeDigits();
    if (i < text.size() && text[i] == L'.') {
        number += '.';
        ++i;
        takeDigits();
    }
    // Digits on both sides of the point count together: "5." and ".5" are numbers, "-" and "." are
    // not.
    if (digits == 0) {
        return {0.0, 0};
    }
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        // The exponent is read ahead with a separate index and accepted only if it has a digit. In
        // "5eV" the index i stays on the 'e', which is left to the unit.
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-')) {
            exponent += static_cast<char>(text[j++]);
        }
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                exponent += static_cast<char>(text[j++]);
            }
            number += exponent;
            i = j;
        }
    }
    return {::strtod_l(number.c_str(), nullptr, cLocale()), i};
}

// A reading that stays out of range is formatted again at every redraw of its screen: the line
// that reports it is said when what it says changes, not at every redraw.
void reportOutOfRange(int digits, int exponent) {
    static std::mutex lock;
    static std::optional<std::pair<int, int>> lastSaid;
    std::lock_guard guard(lock);
    if (lastSaid == std::pair{digits, exponent}) return;
    lastSaid = {digits, exponent};
    NKDbgPrintfW(L"format number value out of range (displayDigits %i with exponent %i)\r\n", digits,
                 exponent);
}

}  // namespace

MantissaExponent toMantissaExponent(double value) {
    if (!std::isfinite(value)) {
        return {0, 0};
    }
    // "d.ddde+XX": the four significant digits and the exponent of the leading one.
    char buffer[32];
    // Without a minus sign the digits sit at fixed places: 0.0012346 gives "1.235e-03", so
    // mantissa 1235 and exponent -3. Rounding happens before the exponent is taken: 9.9996 becomes
    // "1.000e+01", and exponent 1 keeps formatNumber() within four digits.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                std::chars_format::scientific, 3);
    if (result.ec != std::errc()) {
        return {0, 0};
    }
    *result.ptr = '\0';
    int mantissa = (buffer[0] - '0') * 1000 + (buffer[2] - '0') * 100 + (buffer[3] - '0') * 10 +
                   (buffer[4] - '0');
    // Starts at the exponent's sign, behind the 'e' at index 5; the terminator is set above
    // because to_chars() writes none.
    int exponent = std::atoi(buffer + 6);
    if (mantissa == 0) {
        return {0, 0};
    }
    return {std::signbit(value) ? -mantissa : mantissa, exponent};
}

int displayExponent(double value, int digitLimit) {
    MantissaExponent me = toMantissaExponent(value);
    // From digitLimit on, the value moves up one exponent and loses a digit: with limit 5000, 6.2
    // has mantissa 6200 and gets exponent 1, which formatNumber() shows as "6.20" instead of
    // "6.200".
    return clampExponent(std::abs(me.mantissa) >= digitLimit ? me.exponent + 1 : me.exponent);
}

std::pair<int, int> displayExponentPair(double value, int upperLimit, int lowerLimit) {
    MantissaExponent me = toMantissaExponent(value);
    int magnitude = std::abs(me.mantissa);
    // The same step with two limits. For limits 9000 and 8000, 8.5 has mantissa 8500 and gives {0,
    // 1}; outside that band both exponents agree.
    return {clampExponent(magnitude >= upperLimit ? me.exponent + 1 : me.exponent),
            clampExponent(magnitude >= lowerLimit ? me.exponent + 1 : me.exponent)};
}

FormattedNumber formatNumber(double value, const std::wstring& unit, int exponent) {
    // This test and the next keep the table index in range, so they come before the access; they
    // answer for NaN as well.
    if (exponent < lowestExponent) {
        return {L"0.000", L"f" + unit};
    }
    if (exponent > highestExponent) {
        return {L"----", L"T" + unit};
    }
    const DisplayRow& row = displayTable[exponent - lowestExponent];
    FormattedNumber result{L"", row.prefix + unit};
    // NaN leaves the value text empty but keeps prefix and unit.
    if (std::isnan(value)) {
        return result;
    }
    int n = saturatedInt(std::floor(std::fabs(value) * row.scale + 0.5));
    // Reached when the given exponent is too small for the value: 150 at exponent 1 gives n =
    // 15000.
    if (n > 9999) {
        reportOutOfRange(n, exponent);
        result.value = L"----";
        return result;
    }
    result.value = digitText(n, row.digitsAfterPoint);
    // A value that rounds to zero reads as zero, without a sign.
    if (value < 0 && n != 0) {
        result.value.insert(result.value.begin(), L'-');
    }
    return result;
}

// A value too small for the table (the rest of a sum or an average that went back to zero) is a
// zero at four digits: it reads as one, with the unit's own prefix.
FormattedNumber formatNumberAuto(double value, const std::wstring& unit) {
    const int exponent = std::isnan(value) ? 0 : toMantissaExponent(value).exponent;
    return formatNumber(value, unit, exponent < lowestExponent ? 0 : exponent);
}

FormattedNumber formatNumberMinExponent(double value, const std::wstring& unit,
                                        int minimumExponent) {
    MantissaExponent me = toMantissaExponent(value);
    // The minimum stops small values from changing the prefix: with minimum -3, 0.0005 is shown as
    // "0.500" with "m". Zero and NaN take the minimum too.
    bool own = !std::isnan(value) && me.mantissa != 0 && me.exponent > minimumExponent;
    return formatNumber(value, unit, own ? me.exponent : minimumExponent);
}

FormattedNumber formatNumberExponentOne(double value, const std::wstring& unit) {
    return formatNumber(value, unit, 1);
}

FormattedNumber formatFixedNumber(double value) {
    if (std::isnan(value)) {
        return {};
    }
    int exponent = toMantissaExponent(value).exponent;
    // The rounded value decides, so 999.96 already shows "----". Below 1 the exponent stays 0, and
    // 0.5 reads "0.500".
    if (exponent >= 3) {
        return {L"----", L""};
    }
    return formatNumber(value, L"", std::max(exponent, 0));
}

FormattedNumber formatInvalidNumber(const std::wstring& unit) {
    return {L"-8.888", L"W" + unit};
}

FormattedNumber formatInvalidPlain() {
    return {L"-8.888", L""};
}

FormattedNumber formatInvalidDbm() {
    return {L"-88.88", L"dBm"};
}

std::wstring formatScientific(double value) {
    MantissaExponent me = toMantissaExponent(value);
    std::wstring digits = std::to_wstring(std::abs(me.mantissa));
    // A non-zero mantissa already has four digits; the padding serves zero, which prints as
    // "0.000e+00", as do NaN and infinity.
    digits.insert(0, 4 - std::min<std::size_t>(digits.size(), 4), L'0');
    std::wstring text = me.mantissa < 0 ? L"-" : L"";
    text += digits.substr(0, 1) + L"." + digits.substr(1);
    text += me.exponent < 0 ? L"e-" : L"e+";
    std::wstring exponent = std::to_wstring(std::abs(me.exponent));
    if (exponent.size() < 2) {
        exponent.insert(0, 1, L'0');
    }
    return text + exponent;
}

std::wstring formatGeneral(double value) {
    char buffer[32];
    // Six significant digits without trailing zeros: 0.5 stays "0.5", 1234567 becomes
    // "1.23457e+06".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::wstring(buffer, result.ptr);
}

NumberWithUnit parseNumberWithPrefix(const std::wstring& text) {
    auto [value, end] = readLeadingNumber(text);
    std::wstring rest = text.substr(end);
    // Compared as a whole before the prefix lookup, which would otherwise take the 'f' for 1e-15.
    if (rest == L"fc") {
        return {value, L""};
    }
    if (!rest.empty()) {
        // One character is tried: "10mW" gives 0.01 and "W". A blank is no prefix, so "10 mW"
        // gives 10 and " mW".
        double factor = prefixFactor(rest.substr(0, 1));
        if (std::isfinite(factor)) {
            value *= factor;
            rest.erase(0, 1);
        }
    }
    return {value, rest};
}

double prefixFactor(const std::wstring& prefix) {
    for (const PrefixRow& row : prefixTable) {
        if (prefix == row.prefix) {
            return row.factor;
        }
    }
    // NaN marks an unknown prefix, since the empty prefix is valid and has factor 1.
    return std::nan("");
}
