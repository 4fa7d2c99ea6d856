#pragma once
// What a run would write that cannot be written: the event log, the chips' read-backs, a disk
// under the run folder with no room left. Each would fail only after the chips were erased and
// written, at the read-back, with nothing recording it; so the frame asks before a run starts
// (and at start-up, to say so early), and refuses the run with these reasons.

#include <string>
#include <vector>

class CEventLogger;

namespace ostrel {

// Less room than this under the run folder is a full disk to the tool.
constexpr unsigned long long leastRunFolderRoom = 1ULL << 20;

// A file a run reads from a chip into the run folder, and how many bytes it will hold.
struct ReadBack {
    std::wstring path;
    unsigned long long bytes = 0;
};

// Each problem as a clause ("the event log /x/ostrel.log cannot be written: Access is
// denied."), in the order log, read-backs, room. `logger`: the running event log, or null while
// logging is off; `readBacks`: the read-backs of the panels that would run. The run folder needs
// room for what the read-backs add to the ones of their names earlier runs left, and 1 MiB at
// least.
std::vector<std::wstring> writeProblems(const CEventLogger* logger, const std::vector<ReadBack>& readBacks);

}  // namespace ostrel
