#include "sim/usb/UpdaterFaults.h"

#include <charconv>

namespace sim::usb {

namespace {

template <class T>
bool number(std::string_view text, T& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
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
