#include "sim/head/HeadFaults.h"

#include <charconv>

namespace sim::head {

bool HeadFaults::apply(std::string_view option) {
    if (option == "unresponsive") {
        unresponsive = true;
        return true;
    }
    if (option == "persistent-events") {
        persistentEventMarker = true;
        return true;
    }
    std::size_t colon = option.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view name = option.substr(0, colon);
    std::string_view number = option.substr(colon + 1);
    int count = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), count);
    if (result.ec != std::errc{} || result.ptr != number.data() + number.size() || count < 0) {
        return false;
    }
    if (name == "fail-writes") {
        failedTransactions += count;
    } else if (name == "empty-replies") {
        droppedReplies += count;
    } else if (name == "no-dollar" || name == "no-cr" || name == "garbage") {
        replacement = name == "no-dollar" ? "?NO DOLLAR" : name == "no-cr" ? "?NO CR" : "#!?";
        replacedReplies = count;
    } else if (name == "stream-read-failures") {
        failedStreamReads += count;
    } else if (name == "loader-errors") {
        failedLoaderReplies += count;
    } else {
        return false;
    }
    return true;
}

}  // namespace sim::head
