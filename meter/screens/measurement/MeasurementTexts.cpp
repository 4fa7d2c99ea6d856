/*
 * Turns status codes, frequencies, counts, times and log stop settings into display text. Fixed
 * words come from the string table by id, and numbers go through the shared formatter or swprintf.
 * The stop condition joins both, with clockText supplying its duration.
 */
#include "meter/screens/measurement/MeasurementTexts.h"

#include <cwchar>

#include "meter/core/NumberFormatting.h"
#include "meter/screens/CountedText.h"
#include "meter/screens/ScreenTexts.h"

namespace {

constexpr UINT overUpperText = 10069;
constexpr UINT overText = 10113;
constexpr UINT overLowerText = 10024;
constexpr UINT saturatedText = 10088;
constexpr UINT manuallyText = 10306;
constexpr UINT afterText = 10304;
constexpr CountedText atReadingsText{10305, 10653, 10305};

}  // namespace

Ui::UiString readingStatusText(std::int32_t status) {
    switch (status) {
        case 1:
            return Ui::UiString::fromStringId(overUpperText);
        case 2:
        case 10:
        case 11:
            return Ui::UiString::fromStringId(overText);
        case 3:
            return Ui::UiString::fromStringId(overLowerText);
        case 4:
            return Ui::UiString::fromStringId(saturatedText);
        default:
            return {};
    }
}

std::wstring formatFrequency(double hertz) {
    FormattedNumber number = formatNumber(hertz, L"Hz", displayExponent(hertz, 5000));
    return number.value + number.unit;
}

std::wstring countText(std::uint64_t count) {
    if (count < 1000) {
        return std::to_wstring(count);
    }
    // A double holds whole numbers exactly up to 2^53; the rounding beyond that is far below the
    // four digits shown.
    FormattedNumber number = formatNumberAuto(static_cast<double>(count), L"");
    return number.value + number.unit;
}

std::wstring clockText(std::int64_t seconds, int hourDigits) {
    wchar_t text[40];
    // The asterisk takes hourDigits as the zero-padded minimum width: 3725 s gives "01:02:05" with
    // 2 and "001:02:05" with 3. Seconds should not be negative, because % keeps the sign and each
    // part would print its own minus.
    std::swprintf(text, std::size(text), L"%0*lld:%02d:%02d", hourDigits,
                  static_cast<long long>(seconds / 3600), static_cast<int>(seconds % 3600 / 60),
                  static_cast<int>(seconds % 60));
    return text;
}

std::wstring formatElapsedTime(std::uint64_t microseconds) {
    wchar_t text[16];
    // Each division drops the fraction before the modulo, so 3725.9 s reads "001:02:05". The hours
    // stay below 100, which keeps the text at nine characters.
    std::swprintf(text, std::size(text), L"%03d:%02d:%02d",
                  static_cast<int>(microseconds / 3600000000ULL % 100),
                  static_cast<int>(microseconds / 60000000ULL % 60),
                  static_cast<int>(microseconds / 1000000ULL % 60));
    return text;
}

std::optional<std::wstring> stopModeText(const LogSettings& settings) {
    switch (settings.stopMode) {
        case 0:
            return StringManager::loadString(manuallyText);
        case 1:
            return ScreenTexts::format(afterText, clockText(settings.durationSeconds));
        case 2:
            return atReadingsText.format(std::to_wstring(settings.pointCount));
        default:
            return std::nullopt;
    }
}
