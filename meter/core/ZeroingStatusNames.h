#pragma once
// Names of the zeroing states, indexed by the head's zeroing status; the same texts the head sends
// in its ZQ reply. Constant data: any thread reads it without locking.

inline constexpr const char* ZeroingStatusNames[5] = {
    "ZEROING FAILED",       // zeroFailed
    "ZEROING IN PROGRESS",  // zeroInProgress
    "ZEROING NOT STARTED",  // zeroNotStarted
    "ZEROING ABORTED",      // zeroAborted
    "ZEROING COMPLETED",    // zeroCompleted
};
