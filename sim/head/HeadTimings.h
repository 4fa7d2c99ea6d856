#pragma once
// Every delay of the simulated head in one record: the program uses values close to a real head's,
// tests make them zero or short.

#include "platform/kernel/WinTypes.h"

namespace sim::head {

struct HeadTimings {
    // Time the head takes to answer any command (the calling thread waits).
    DWORD commandDelayMs = 2;
    // Erasing the flash in the loader ("ES nnn"): the reply comes when it is done.
    DWORD eraseMs = 2000;
    // Zeroing runs this long on the clock source before it completes or fails: about the half
    // minute of a real head, which the meter's zeroing screen announces.
    DWORD zeroingMs = 29000;
    // One stream block per period while streaming; 0 produces blocks only on request.
    DWORD streamPeriodMs = 100;
    int samplesPerBlock = 2;
    // Each period makes as many lines as fill one block of the driver (1024 bytes with the
    // marker) instead of samplesPerBlock: the head at its fastest.
    bool fullBlocks = false;

    // One stream read of the driver carries at most this many bytes.
    static constexpr DWORD driverBlockBytes = 1024;

    // No delays and no paced stream: tests produce stream blocks themselves.
    static HeadTimings immediate() {
        HeadTimings timings;
        timings.commandDelayMs = 0;
        timings.eraseMs = 0;
        timings.zeroingMs = 1000;
        timings.streamPeriodMs = 0;
        timings.samplesPerBlock = 1;
        return timings;
    }
};

}  // namespace sim::head
