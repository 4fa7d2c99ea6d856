#pragma once
// Faults the simulated head can be told to show. Counted faults hit the next calls of their kind
// and wear off; the flags hold until cleared.
//
// As program options: "fail-writes:N", "empty-replies:N", "no-dollar:N", "no-cr:N",
// "garbage:N", "stream-read-failures:N", "loader-errors:N", "unresponsive",
// "persistent-events".

#include <string>
#include <string_view>
#include <vector>

namespace sim::head {

struct HeadFaults {
    // Command transactions that fail as control calls.
    int failedTransactions = 0;
    // Transactions that succeed with a 0-byte answer.
    int droppedReplies = 0;
    // Transactions answered with `replacement` instead of the command's reply.
    int replacedReplies = 0;
    std::string replacement;
    // Stream reads that fail.
    int failedStreamReads = 0;
    // Loader commands answered without "*".
    int failedLoaderReplies = 0;
    // The head does not answer at all, as if it had no power.
    bool unresponsive = false;
    // Every GE reply claims that further events are pending.
    bool persistentEventMarker = false;

    // Adds the fault an option names; false for a text that names none.
    bool apply(std::string_view option);

    // Every option text with what it does, for the program's --help.
    struct Help {
        const char* option;
        const char* effect;
    };
    static std::vector<Help> help();
};

}  // namespace sim::head
