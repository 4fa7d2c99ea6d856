#pragma once
// The room a read from a chip takes on the disk of its file (ReadBackFile), where an earlier read
// may have left a file of that name. The new file takes that one's place: it is written beside it
// and replaces it once whole, or, where the disk cannot hold both, is written after it went. So a
// run needs room only for what its reads add to the files they replace; the check before a run
// and the writer count it here.
//
// Asks the file layer; any thread.

#include <string>

struct ReadBackRoom {
    // What the read brings.
    unsigned long long bytes = 0;
    // The bytes of the file an earlier read left under the name; 0 for none.
    unsigned long long earlier = 0;

    // A read of `bytes` into `fileName` (as the file layer takes it).
    static ReadBackRoom Of(const std::wstring& fileName, unsigned long long bytes);

    // The room the read needs with the earlier file gone first: what it adds to that file.
    unsigned long long Added() const { return bytes > earlier ? bytes - earlier : 0; }
};
