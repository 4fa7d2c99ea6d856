#pragma once
// The figures a benchmark program answers for, printed after all its runs, each beside what it is
// compared with and the goal it must meet, so that `make bench` reads as a list of claims:
//
//   == figure (medians of 5 interleaved repetitions)   value  baseline                  goal
//   QueueRoundTrip / futex, 2 cores                   1.10 x  futex ping-pong 5.1 us    <= 1.25  met
//
// A figure is made after the runs from the medians of benchmark runs' repetitions (a time per
// iteration, or a counter the benchmark set): declared with `median` or `ratio`, at namespace
// scope or in the benchmark itself (a later declaration of the same name replaces an earlier one).
// A value a benchmark measures itself is `record`ed once per run: the figure is the median of
// the values recorded under its name (one per repetition).
// VELTRIX_BENCHMARK_MAIN() runs the benchmarks (BenchProgram.h) and then prints the table.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchProgram.h"
#include "bench/RunValue.h"

class RunMedians;

// What a figure must be: at most or at least `limit`; none for a figure kept for comparison.
struct FigureGoal {
    enum Kind { none, atMost, atLeast } kind = none;
    double limit = 0;

    static FigureGoal most(double limit) { return {atMost, limit}; }
    static FigureGoal least(double limit) { return {atLeast, limit}; }
    bool metBy(double value) const { return kind == atMost ? value <= limit : value >= limit; }
};

// What a figure is measured against: a text, and a run's median printed after it.
struct FigureBaseline {
    FigureBaseline(std::string text = {}) : text(std::move(text)) {}
    FigureBaseline(std::string text, RunValue value) : text(std::move(text)), value(std::move(value)) {}

    std::string text;
    std::optional<RunValue> value;
};

class Figures {
public:
    using Goal = FigureGoal;

    // Whether the table says "met" or "MISSED", or, in a smoke run, judges nothing.
    enum class Judging { judge, smokeRun };

    static Figures& instance();

    // The median of `value` over its run's repetitions.
    void median(const std::string& name, RunValue value, FigureBaseline baseline = {}, Goal goal = {});
    // The median of `value` over the median of `per` (in "x"); the baseline column shows
    // `baseline` and per's median.
    void ratio(const std::string& name, RunValue value, RunValue per, const std::string& baseline,
               Goal goal = {});
    // One more value of a figure measured by the benchmark itself (once per repetition); the figure
    // is the median of its values. `baseline` says what it is measured against.
    void record(const std::string& name, double value, const std::string& unit,
                const std::string& baseline, Goal goal = {});

    // The table of every figure, in the order of their first declaration; empty without figures.
    std::string table(const RunMedians& medians, Judging judging) const;

private:
    struct Figure {
        std::vector<double> recorded;
        std::optional<RunValue> value;
        std::optional<RunValue> per;
        std::string unit;
        FigureBaseline baseline;
        Goal goal;
    };

    void declare(const std::string& name, Figure figure);
    Figure& declared(const std::string& name);
    static std::optional<double> valueOf(const Figure& figure, const RunMedians& medians);
    static std::string baselineText(const Figure& figure, const RunMedians& medians);
    static std::string goalText(const Figure& figure, std::optional<double> value, Judging judging);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_order;
    std::map<std::string, Figure> m_figures;
};

// A benchmark program's main: the runs, repeated and interleaved, then the figures.
#define VELTRIX_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return runBenchmarkProgram(argc, argv); }
