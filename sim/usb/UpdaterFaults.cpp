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
    auto colon = option.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view name = option.substr(0, colon);
    std::string_view value = option.substr(colon + 1);
    if (name == "busy-forever") {
        std::uint32_t ticks = 0;
        if (!number(value, ticks)) return false;
        busyForeverTicks = ticks;
        return true;
    }
    if (name == "busy-changing") return number(value, busyChangingPolls);
    if (name == "unplug-transfer") return number(value, unplugAtTransfer);
    if (name == "refuse-lock") return number(value, lockRefusals);
    if (name == "fail-passthrough") return number(value, failedPassThroughs);
    if (name == "exit") {
        auto equals = value.rfind('=');
        std::int32_t result = 0;
        if (equals == std::string_view::npos || !number(value.substr(equals + 1), result)) {
            return false;
        }
        exitFor[std::string(value.substr(0, equals))] = result;
        return true;
    }
    return false;
}

}  // namespace sim::usb
