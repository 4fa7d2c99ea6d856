/*
 * Settles at the first call, from the environment, whether benchmarks keep their iteration counts
 * or run once.
 */
#include "bench/SmokeRun.h"

#include <cstdlib>
#include <string_view>

bool SmokeRun::active() {
    static const bool smoke = [] {
        const char* value = std::getenv("VELTRIX_BENCH_SMOKE");
        // The text is compared whole, so "false" or "00" still turns smoke on.
        return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
    }();
    return smoke;
}

benchmark::IterationCount SmokeRun::iterations(benchmark::IterationCount count) {
    return active() ? 1 : count;
}
