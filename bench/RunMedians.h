#pragma once
// The repetitions of every benchmark run, as the reporter hands them over, and the median of each
// of their numbers: figures come from medians, never from one repetition, so that a repetition
// that a loaded machine slowed down (or sped up) cannot decide a figure alone.
//
// Runs that ended in an error are left out. When only the library's aggregates are reported
// (--benchmark_display_aggregates_only), their median row stands for the repetitions.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/RunValue.h"

class RunMedians {
public:
    using Run = benchmark::BenchmarkReporter::Run;

    void add(const Run& run);

    // The median of the value's repetitions, scaled to its unit; none when the run has none.
    std::optional<double> median(const RunValue& value) const;
    // The most repetitions any run had.
    std::size_t repetitions() const;

    // The name a run is known by in RunValue.
    static std::string nameOf(const Run& run);
    // The median of `values`: the middle one, or the mean of the two middle ones; none when empty.
    static std::optional<double> middle(std::vector<double> values);

private:
    // Each number of a run, one value per repetition.
    using Fields = std::map<std::string, std::vector<double>>;

    static void addFields(const Run& run, Fields& fields);

    std::map<std::string, Fields> m_repetitions;
    std::map<std::string, Fields> m_reportedMedians;
};
