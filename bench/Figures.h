#pragma once
// The figures a benchmark program answers for, printed after all its runs, each beside what it is
// compared with and the goal it must meet, so that `make bench` reads as a list of claims:
//
//   == figure                          value        baseline                       goal
//   QueueRoundTrip / futex, 2 cores    1.84         futex ping-pong 5.1 us         <= 2    met
//
// A benchmark records a figure when its run ends (a later record of the same name replaces an
// earlier one). VELTRIX_BENCHMARK_MAIN() runs the benchmarks and then prints the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What a figure must be: at most or at least `limit`; none for a figure kept for comparison.
struct FigureGoal {
    enum Kind { none, atMost, atLeast } kind = none;
    double limit = 0;

    static FigureGoal most(double limit) { return {atMost, limit}; }
    static FigureGoal least(double limit) { return {atLeast, limit}; }
    bool metBy(double value) const { return kind == atMost ? value <= limit : value >= limit; }
};

class Figures {
public:
    using Goal = FigureGoal;

    static Figures& instance() {
        static Figures figures;
        return figures;
    }

    // `baseline` says what the value is measured against (with its own figure, when measured).
    void record(const std::string& name, double value, const std::string& unit,
                const std::string& baseline, Goal goal = {}) {
        std::lock_guard lock(m_mutex);
        if (m_rows.find(name) == m_rows.end())
            m_order.push_back(name);
        m_rows[name] = Row{value, unit, baseline, goal};
    }

    void print() const {
        std::lock_guard lock(m_mutex);
        if (m_order.empty())
            return;
        std::printf("\n%-58s %14s  %-44s %s\n", "== figure", "value", "baseline", "goal");
        for (const std::string& name : m_order) {
            const Row& row = m_rows.at(name);
            std::printf("%-58s %10.4g %-3s  %-44s %s\n", name.c_str(), row.value, row.unit.c_str(),
                        row.baseline.c_str(), goalText(row).c_str());
        }
        std::fflush(stdout);
    }

private:
    struct Row {
        double value;
        std::string unit;
        std::string baseline;
        Goal goal;
    };

    static std::string goalText(const Row& row) {
        if (row.goal.kind == Goal::none)
            return "-";
        char text[64];
        std::snprintf(text, sizeof text, "%s %g  %s",
                      row.goal.kind == Goal::atMost ? "<=" : ">=", row.goal.limit,
                      row.goal.metBy(row.value) ? "met" : "MISSED");
        return text;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_order;
    std::map<std::string, Row> m_rows;
};

// A benchmark program's main: the runs as usual, then the figures.
#define VELTRIX_BENCHMARK_MAIN()                                \
    int main(int argc, char** argv) {                           \
        benchmark::Initialize(&argc, argv);                     \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) \
            return 1;                                           \
        benchmark::RunSpecifiedBenchmarks();                    \
        benchmark::Shutdown();                                  \
        Figures::instance().print();                            \
        return 0;                                               \
    }
