#pragma once
// The console report of a benchmark program, which also keeps every repetition of every run for
// the figures (RunMedians) and the runs that ended in an error.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/RunMedians.h"

class FigureReporter : public benchmark::ConsoleReporter {
public:
    FigureReporter();

    void ReportRuns(const std::vector<Run>& runs) override;

    const RunMedians& medians() const { return m_medians; }
    // "name: message" of each run that ended in an error.
    const std::vector<std::string>& failures() const { return m_failures; }

private:
    RunMedians m_medians;
    std::vector<std::string> m_failures;
};
