#pragma once
// The main of every benchmark program (VELTRIX_BENCHMARK_MAIN in Figures.h): the benchmarks run
// with the flags below unless the command line says otherwise, then the figures are printed.
//
// - By default every benchmark runs 5 repetitions, the repetitions of all benchmarks interleaved
//   at random, so that a figure compares medians taken over the same stretch of the machine's
//   load, not one benchmark's quiet minute with another's busy one.
// - A smoke run (SmokeRun.h) runs each benchmark once, for a minimal time, and judges nothing.
//
// The exit status is 1 when a benchmark ended in an error (SkipWithError); a missed goal is
// printed, not an error.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// The arguments the library is given: the defaults above, then the program's own (which win).
std::vector<std::string> benchmarkArguments(int argc, char** argv, bool smokeRun);

int runBenchmarkProgram(int argc, char** argv);
