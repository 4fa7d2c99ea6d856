/*
 * Turns option texts into changes of the fault fields, driven by one table of help text, count
 * flag and setter. The text is cut at its first colon, the name looked up in the table, the count
 * checked, and only then does the row's setter run, so a refused option leaves the faults as they
 * were. The help rows come from the same table, which keeps names and help in step.
 */
#include "sim/head/HeadFaults.h"

#include <charconv>
#include <limits>

namespace sim::head {

namespace {

// Counts add up to the largest int and stay there: many repeats mean "always".
void addSaturating(int& total, int count) {
    // The room left is compared first because total + count could overflow before a check of the
    // sum. Both values must be zero or more.
    total = count > std::numeric_limits<int>::max() - total ? std::numeric_limits<int>::max()
                                                            : total + count;
}

// One fault the options can name: flags take no count, the others ":N".
struct FaultKind {
    HeadFaults::Help help;
    bool counted;
    void (*apply)(HeadFaults&, int count);
};

// The three replacing faults share one text and one count, so a later one overrides an earlier
// one: "no-dollar:2" and then "garbage:3" leaves three replies of "#!?".
void replaceReplies(HeadFaults& faults, int count, const char* replacement) {
    faults.replacement = replacement;
    faults.replacedReplies = count;
}

const FaultKind kinds[] = {
    {{"fail-writes:N", "the next N commands fail at the driver"},
     true,
     [](HeadFaults& f, int n) { addSaturating(f.failedTransactions, n); }},
    {{"empty-replies:N", "the next N commands get an empty answer"},
     true,
     [](HeadFaults& f, int n) { addSaturating(f.droppedReplies, n); }},
    {{"no-dollar:N", "the next N commands are answered \"?NO DOLLAR\""},
     true,
     [](HeadFaults& f, int n) { replaceReplies(f, n, "?NO DOLLAR"); }},
    {{"no-cr:N", "the next N commands are answered \"?NO CR\""},
     true,
     [](HeadFaults& f, int n) { replaceReplies(f, n, "?NO CR"); }},
    {{"garbage:N", "the next N commands are answered with bytes that mean nothing"},
     true,
     [](HeadFaults& f, int n) { replaceReplies(f, n, "#!?"); }},
    {{"stream-read-failures:N", "the next N reads of the readings' stream fail"},
     true,
     [](HeadFaults& f, int n) { addSaturating(f.failedStreamReads, n); }},
    {{"loader-errors:N", "the firmware loader refuses its next N commands"},
     true,
     [](HeadFaults& f, int n) { addSaturating(f.failedLoaderReplies, n); }},
    {{"unresponsive", "the head answers nothing, as if it had no power"},
     false,
     [](HeadFaults& f, int) { f.unresponsive = true; }},
    {{"persistent-events", "every event query says more events are pending"},
     false,
     [](HeadFaults& f, int) { f.persistentEventMarker = true; }},
};

// The option's name: the help text up to its ":N".
std::string_view nameOf(const FaultKind& kind) {
    // A flag has no colon, so find gives npos and substr keeps the whole text.
    std::string_view option = kind.help.option;
    return option.substr(0, option.find(':'));
}

}  // namespace

std::vector<HeadFaults::Help> HeadFaults::help() {
    std::vector<Help> rows;
    for (const auto& kind : kinds)
        rows.push_back(kind.help);
    return rows;
}

bool HeadFaults::apply(std::string_view option) {
    const std::size_t colon = option.find(':');
    const std::string_view name = option.substr(0, colon);
    for (const auto& kind : kinds) {
        if (nameOf(kind) != name)
            continue;
        if (!kind.counted) {
            // A flag followed by a colon is refused even when nothing comes after it, as in
            // "unresponsive:".
            if (colon != std::string_view::npos)
                return false;
            kind.apply(*this, 0);
            return true;
        }
        if (colon == std::string_view::npos)
            return false;
        const std::string_view number = option.substr(colon + 1);
        int count = 0;
        auto result = std::from_chars(number.data(), number.data() + number.size(), count);
        // The end pointer must reach the end of the text, so "3x" is refused; an empty or too
        // large number sets the error code. A minus sign parses, hence the separate test for
        // negative counts. Zero is accepted, and for a replacing fault it cancels the replies
        // still due.
        if (result.ec != std::errc{} || result.ptr != number.data() + number.size() || count < 0) {
            return false;
        }
        kind.apply(*this, count);
        return true;
    }
    return false;
}

}  // namespace sim::head
