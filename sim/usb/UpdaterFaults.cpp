/*
 * Turns one fault text of the form name=value into a setting of UpdaterFaults; an unknown name or
 * a number that does not parse or fit is refused and leaves the settings as they were.
 */
#include "sim/usb/UpdaterFaults.h"

#include <limits>

#include "sim/usb/NumberText.h"

namespace sim::usb {

namespace {

// The fault texts' numbers (decimal or "0x" hexadecimal), within the field's type.
template <class T>
bool number(std::string_view text, T& value) {
    const auto parsed = parseNumber(text);
    if (!parsed)
        return false;
    const long long n = *parsed;
    // The sign picks the comparison, so an unsigned field refuses -1 instead of wrapping it to its
    // largest value.
    const bool fits = n < 0 ? n >= static_cast<long long>(std::numeric_limits<T>::min())
                            : static_cast<unsigned long long>(n) <= std::numeric_limits<T>::max();
    if (fits)
        value = static_cast<T>(n);
    return fits;
}

}  // namespace

bool UpdaterFaults::apply(std::string_view option) {
    auto equals = option.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    std::string_view name = option.substr(0, equals);
    std::string_view value = option.substr(equals + 1);
    if (name == "busy-forever") {
        std::uint32_t ticks = 0;
        if (!number(value, ticks)) return false;
        busyForeverTicks = ticks;
        return true;
    }
    if (name == "busy-changing") return number(value, busyChangingPolls);
    if (name == "exit") {
        // The last colon ends the command text, which may therefore hold colons itself:
        // "exit=a:b:-5" makes the text a:b answer -5.
        auto colon = value.rfind(':');
        std::int32_t result = 0;
        if (colon == std::string_view::npos || !number(value.substr(colon + 1), result)) {
            return false;
        }
        exitFor[std::string(value.substr(0, colon))] = result;
        return true;
    }
    return false;
}

}  // namespace sim::usb
