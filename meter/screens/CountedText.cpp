/*
 * Turns the count's text into a number, chooses a noun form by the selected language's rule and
 * fills the matching string with the original text.
 */
#include "meter/screens/CountedText.h"

#include <cstdint>
#include <optional>

#include "meter/core/StringManager.h"
#include "meter/screens/ScreenTexts.h"

namespace {

enum class Form { one, few, other };

// Digits alone, few enough to hold.
std::optional<std::uint64_t> wholeNumber(const std::wstring& text) {
    // Nineteen digits reach at most 9,999,999,999,999,999,999, below the 64-bit limit of about
    // 1.8e19, so the loop cannot overflow.
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::uint64_t number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return number;
}

Form formOf(StringManager::Languages language, std::uint64_t count) {
    switch (language) {
        case StringManager::english:
            return count == 1 ? Form::one : Form::other;
        case StringManager::russian: {
            const std::uint64_t units = count % 10;
            // The last two digits together, not the tens digit alone: 112 gives units 2 and tens
            // 12 and takes `other`, while 22 gives 2 and 22 and takes `few`.
            const std::uint64_t tens = count % 100;
            if (units == 1 && tens != 11)
                return Form::one;
            if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
                return Form::few;
            return Form::other;
        }
        default:
            return Form::other;
    }
}

}  // namespace

std::wstring CountedText::format(const std::wstring& count) const {
    const std::optional<std::uint64_t> number = wholeNumber(count);
    const Form form = number ? formOf(StringManager::selectedLanguage(), *number) : Form::other;
    return ScreenTexts::format(form == Form::one ? one : form == Form::few ? few : other, count);
}
