#pragma once
// A smoke run runs every benchmark once and briefly, to show that each still runs to its end
// (CI's tests do so, in the sanitizer build); it judges no figure. VELTRIX_BENCH_SMOKE=1 in the
// environment asks for it. Benchmarks with a fixed amount of work take their counts and sizes
// through here, so that a smoke run does little of it.

#include <benchmark/benchmark.h>

class SmokeRun {
public:
    static bool active();
    // `count` iterations; one in a smoke run.
    static benchmark::IterationCount iterations(benchmark::IterationCount count);
    // The work of an iteration: `full`, or `small` in a smoke run.
    template <class T>
    static T size(T full, T small) {
        return active() ? small : full;
    }
};
