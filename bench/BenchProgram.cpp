/*
 * Puts the default flags and the caller's arguments in one list, lets the benchmark library take
 * out the flags it knows, and runs what is left through a reporter. The reporter's medians fill
 * the printed table, and its failures alone decide the exit status once the benchmarks have run.
 */
#include "bench/BenchProgram.h"

#include <cstdio>

#include "bench/FigureReporter.h"
#include "bench/Figures.h"
#include "bench/SmokeRun.h"

std::vector<std::string> benchmarkArguments(int argc, char** argv, bool smokeRun) {
    std::vector<std::string> arguments{argc > 0 ? argv[0] : "benchmark"};
    if (smokeRun) {
        arguments.insert(arguments.end(), {"--benchmark_repetitions=1", "--benchmark_min_time=0.001",
                                           "--benchmark_enable_random_interleaving=false"});
    } else {
        arguments.insert(arguments.end(),
                         {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
    }
    // Added last because the library lets a later flag replace an earlier one:
    // --benchmark_repetitions=20 from the caller beats the 5 above.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

int runBenchmarkProgram(int argc, char** argv) {
    std::vector<std::string> arguments = benchmarkArguments(argc, argv, SmokeRun::active());
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    // Counted before the closing null is added: a normal run without arguments of its own gives 3,
    // the name and two flags.
    int count = static_cast<int>(pointers.size());
    pointers.push_back(nullptr);
    benchmark::Initialize(&count, pointers.data());
    // Initialize has removed the flags it knows, so a mistyped one ends the program here, before
    // anything runs.
    if (benchmark::ReportUnrecognizedArguments(count, pointers.data()))
        return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto judging = SmokeRun::active() ? Figures::Judging::smokeRun : Figures::Judging::judge;
    std::fputs(Figures::instance().table(reporter.medians(), judging).c_str(), stdout);
    for (const std::string& failure : reporter.failures())
        std::fprintf(stderr, "benchmark failed: %s\n", failure.c_str());
    std::fflush(stdout);
    return reporter.failures().empty() ? 0 : 1;
}
