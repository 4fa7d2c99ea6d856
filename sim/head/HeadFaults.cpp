#include "sim/head/HeadFaults.h"

#include <charconv>
#include <limits>

namespace sim::head {

namespace {

// Counts add up to the largest int and stay there: many repeats mean "always".
void addSaturating(int& total, int count) {
    total = count > std::numeric_limits<int>::max() - total ? std::numeric_limits<int>::max() : total + count;
}

}  // namespace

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
        addSaturating(failedTransactions, count);
    } else if (name == "empty-replies") {
        addSaturating(droppedReplies, count);
    } else if (name == "no-dollar" || name == "no-cr" || name == "garbage") {
        replacement = name == "no-dollar" ? "?NO DOLLAR" : name == "no-cr" ? "?NO CR" : "#!?";
        replacedReplies = count;
    } else if (name == "stream-read-failures") {
        addSaturating(failedStreamReads, count);
    } else if (name == "loader-errors") {
        addSaturating(failedLoaderReplies, count);
    } else {
        return false;
    }
    return true;
}

}  // namespace sim::head
