/*
 * Checks, on hand-built benchmark runs, how repetitions are reduced to medians and how those
 * medians become judged lines of a table. repetition() makes a run, runsOf() feeds runs to a
 * RunMedians, and a RunValue picks the run, quantity and unit to read from it. Figures takes such
 * values, or numbers recorded directly, and prints the table from which lineOf() cuts the line
 * under test. No benchmark is executed, so the expected numbers are fixed. The last test covers
 * the argument list built for the benchmark library.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/BenchProgram.h"
#include "bench/Figures.h"
#include "bench/RunMedians.h"

namespace {

using BenchRun = RunMedians::Run;
using ::testing::HasSubstr;
using ::testing::Not;

// One repetition of `function`/`argument` that took `seconds` per iteration over 10 iterations.
BenchRun repetition(const std::string& function, const std::string& argument, double seconds) {
    BenchRun run;
    run.run_name.function_name = function;
    run.run_name.args = argument;
    // These two parts belong to the library's full run name; lookups such as "Queue/cores:2" work
    // only because RunMedians leaves them out.
    run.run_name.time_type = "real_time";
    run.run_name.repetitions = "repeats:5";
    run.run_type = BenchRun::RT_Iteration;
    run.iterations = 10;
    // Accumulated times are totals over the 10 iterations. With `seconds` 0.001 the run reads as 1
    // ms of wall time and 0.5 ms of processor time per iteration.
    run.real_accumulated_time = seconds * 10;
    run.cpu_accumulated_time = seconds * 5;
    return run;
}

RunMedians runsOf(const std::vector<BenchRun>& runs) {
    RunMedians medians;
    for (const BenchRun& run : runs)
        medians.add(run);
    return medians;
}

// The table's line of the figure `name`.
std::string lineOf(const std::string& table, const std::string& name) {
    // The newline ties the match to the start of a line, so the same words further along a line
    // don't count. Only a prefix is compared: a longer name that begins with `name` would match
    // too.
    const auto start = table.find("\n" + name);
    if (start == std::string::npos)
        return {};
    // `start` is the newline before the line. With newlines at 10 and 25 this takes 14 characters
    // from 11, leaving both out.
    return table.substr(start + 1, table.find('\n', start + 1) - start - 1);
}

TEST(RunMediansTest, TheMedianOfTheRepetitionsStandsForTheRun) {
    struct Case {
        const char* what;
        std::vector<double> seconds;
        double median;
    };
    // Inputs are in seconds and medians in milliseconds. The values are unsorted on purpose: 4, 1,
    // 3, 2 must be ordered before the middle two, 2 and 3, give 2.5. In the outlier case a mean
    // would be 200.8.
    const Case cases[] = {{"odd count: the middle one, not the last", {0.003, 0.001, 0.002}, 2},
                          {"even count: the mean of the middle two", {0.004, 0.001, 0.003, 0.002}, 2.5},
                          {"one repetition", {0.007}, 7},
                          {"an outlier decides nothing", {0.001, 0.001, 0.001, 0.001, 1.0}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BenchRun> runs;
        for (double seconds : c.seconds)
            runs.push_back(repetition("Queue", "cores:2", seconds));
        const RunMedians medians = runsOf(runs);
        const auto median = medians.median(RunValue::wallTime("Queue/cores:2", "ms"));
        ASSERT_TRUE(median.has_value());
        EXPECT_DOUBLE_EQ(*median, c.median);
        EXPECT_EQ(medians.repetitions(), c.seconds.size());
    }
}

TEST(RunMediansTest, ProcessorTimeAndCountersHaveTheirOwnMedians) {
    std::vector<BenchRun> runs;
    for (double value : {30.0, 10.0, 20.0}) {
        BenchRun run = repetition("Pipeline", "", 0.001);
        run.counters["samples_per_s"] = benchmark::Counter(value);
        runs.push_back(run);
    }
    const RunMedians medians = runsOf(runs);
    // The last argument scales the counter: the median of 30, 10 and 20 is 20, times 0.001 is
    // 0.02.
    EXPECT_EQ(medians.median(RunValue::counter("Pipeline", "samples_per_s", "k/s", 0.001)), 0.02);
    EXPECT_EQ(medians.median(RunValue::processorTime("Pipeline", "us")), 500);
    EXPECT_EQ(medians.median(RunValue::counter("Pipeline", "no_such_counter")), std::nullopt);
    EXPECT_EQ(medians.median(RunValue::wallTime("NoSuchRun")), std::nullopt);
}

TEST(RunMediansTest, RunsThatEndedInAnErrorAreLeftOut) {
    // Were this 1 s run counted, the median of 1, 3 and 1000 ms would be 3 instead of 2.
    BenchRun failed = repetition("Queue", "", 1.0);
    failed.error_occurred = true;
    failed.error_message = "device gone";
    const RunMedians medians = runsOf({repetition("Queue", "", 0.001), failed, repetition("Queue", "", 0.003)});
    EXPECT_EQ(medians.median(RunValue::wallTime("Queue")), 2);
}

TEST(RunMediansTest, TheLibrarysMedianRowStandsInWhenOnlyAggregatesAreReported) {
    BenchRun median = repetition("Queue", "", 0.004);
    median.run_type = BenchRun::RT_Aggregate;
    median.aggregate_name = "median";
    // The mean row reads as 100 ms and is added first, so taking whichever aggregate comes first
    // would fail.
    BenchRun mean = median;
    mean.aggregate_name = "mean";
    mean.real_accumulated_time = 1;
    EXPECT_EQ(runsOf({mean, median}).median(RunValue::wallTime("Queue")), 4);
}

TEST(RunMediansTest, ARunIsNamedWithoutItsRepetitionAndTimeParts) {
    BenchRun run = repetition("Update", "16", 1);
    run.run_name.iterations = "iterations:3";
    run.run_name.min_time = "min_time:0.001";
    EXPECT_EQ(RunMedians::nameOf(run), "Update/16");
}

TEST(FiguresTest, ARatioIsTheRatioOfTheMediansNotOfTheLastRepetition) {
    // Queue 10, 30, 20 ms against futex 10, 10, 40 ms: the last pair gives 0.5, the medians 2.
    std::vector<BenchRun> runs;
    for (auto [queue, futex] : {std::pair{0.010, 0.010}, {0.030, 0.010}, {0.020, 0.040}}) {
        runs.push_back(repetition("Queue", "", queue));
        runs.push_back(repetition("Futex", "", futex));
    }
    Figures figures;
    // The two sides ask for different units, yet the ratio must compare times: 20 ms over 10 ms is
    // 2, not 20 over 10000. The last pair's 0.5 would also have met the goal of 1.25.
    figures.ratio("Queue / futex", RunValue::wallTime("Queue"), RunValue::wallTime("Futex", "us"),
                  "futex ping-pong", Figures::Goal::most(1.25));
    const std::string line = lineOf(figures.table(runsOf(runs), Figures::Judging::judge), "Queue / futex");
    EXPECT_THAT(line, HasSubstr(" 2 x"));
    EXPECT_THAT(line, HasSubstr("futex ping-pong 1e+04 us"));
    EXPECT_THAT(line, HasSubstr("<= 1.25  MISSED"));
}

TEST(FiguresTest, AMedianFigureIsJudgedAgainstItsGoal) {
    // The median is 4 ms, while the mean, 5.33, would turn the first two verdicts round.
    const RunMedians medians =
        runsOf({repetition("FirstPage", "", 0.004), repetition("FirstPage", "", 0.009), repetition("FirstPage", "", 0.003)});
    struct Case {
        const char* what;
        Figures::Goal goal;
        const char* verdict;
    };
    const Case cases[] = {{"below the most", Figures::Goal::most(5), "<= 5  met"},
                          {"above the least", Figures::Goal::least(5), ">= 5  MISSED"},
                          {"no goal", Figures::Goal{}, "-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Figures figures;
        figures.median("first page", RunValue::wallTime("FirstPage"), {"open to pixels"}, c.goal);
        const std::string line = lineOf(figures.table(medians, Figures::Judging::judge), "first page");
        EXPECT_THAT(line, HasSubstr(" 4 ms"));
        EXPECT_THAT(line, HasSubstr("open to pixels"));
        EXPECT_TRUE(line.ends_with(c.verdict)) << line;
    }
}

TEST(FiguresTest, RecordedValuesOfOneFigureGiveTheirMedian) {
    Figures figures;
    // Sorted, these are 1, 3, 4, 8, 9, so the median is 4; the last value, 8, would miss the goal.
    // Recorded values need no runs, hence the empty RunMedians below.
    for (double value : {9.0, 1.0, 4.0, 3.0, 8.0})
        figures.record("largest switch", value, "ms", "mean", Figures::Goal::most(5));
    const std::string line = lineOf(figures.table(RunMedians{}, Figures::Judging::judge), "largest switch");
    EXPECT_THAT(line, HasSubstr(" 4 ms"));
    EXPECT_TRUE(line.ends_with("<= 5  met")) << line;
}

TEST(FiguresTest, AFigureWithoutItsRunIsNotMeasuredAndASmokeRunJudgesNothing) {
    Figures figures;
    figures.median("first page", RunValue::wallTime("FirstPage"), {}, Figures::Goal::most(5));
    // 9 is over the goal of 5, so judging it would print MISSED; that makes the word's absence
    // from the smoke table meaningful.
    figures.record("largest switch", 9, "ms", "", Figures::Goal::most(5));
    const std::string judged = figures.table(RunMedians{}, Figures::Judging::judge);
    EXPECT_TRUE(lineOf(judged, "first page").ends_with("<= 5  NOT MEASURED"));
    const std::string smoke = figures.table(RunMedians{}, Figures::Judging::smokeRun);
    EXPECT_THAT(smoke, Not(HasSubstr("MISSED")));
    EXPECT_TRUE(lineOf(smoke, "largest switch").ends_with("not judged (smoke run)"));
}

TEST(FiguresTest, FiguresKeepTheOrderOfTheirFirstDeclaration) {
    Figures figures;
    figures.record("b", 1, "", "");
    figures.record("a", 1, "", "");
    figures.record("b", 2, "", "");
    const std::string table = figures.table(RunMedians{}, Figures::Judging::judge);
    // The second "b" joins the first one's figure and doesn't move it behind "a". The space after
    // each letter makes the whole name match.
    EXPECT_LT(table.find("\nb "), table.find("\na "));
    EXPECT_EQ(Figures{}.table(RunMedians{}, Figures::Judging::judge), "");
}

TEST(BenchProgramTest, RunsAreRepeatedAndInterleavedUnlessTheCommandLineSaysOtherwise) {
    char program[] = "Bench";
    char repetitions[] = "--benchmark_repetitions=9";
    char* argv[] = {program, repetitions, nullptr};
    const std::vector<std::string> arguments = benchmarkArguments(2, argv, false);
    // At least two arguments must stand between the program name and the user's flag; the
    // assertion also keeps front() and back() off an empty list.
    ASSERT_GE(arguments.size(), 4u);
    EXPECT_EQ(arguments.front(), "Bench");
    EXPECT_THAT(arguments, ::testing::Contains("--benchmark_enable_random_interleaving=true"));
    // The library takes the last of a flag given twice: the user's comes last.
    EXPECT_EQ(arguments.back(), "--benchmark_repetitions=9");
    // A count of 1 hides the user's flag, so the repetitions seen here are the ones chosen when
    // the last argument is true.
    EXPECT_THAT(benchmarkArguments(1, argv, true), ::testing::Contains("--benchmark_repetitions=1"));
}

}  // namespace
