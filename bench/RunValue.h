#pragma once
// One number of a benchmark run, named for the figures made after the runs (Figures.h): the run
// as the console names it, less its /iterations:, /repeats:, /min_time:, /min_warmup_time: and
// /real_time or /manual_time parts ("QueueRoundTrip/cores:2"), and which of its numbers: the wall
// or processor time per iteration, or one of the counters the benchmark set.

#include <string>

struct RunValue {
    std::string run;
    // "real_time" (the wall time, or the time the benchmark gave with SetIterationTime),
    // "cpu_time", or a counter's name.
    std::string field;
    // Times are kept in seconds, counters as the benchmark set them; the figure shows them times
    // `scale`, in `unit`.
    double scale = 1;
    std::string unit;

    // Per iteration, in "ns", "us", "ms" or "s".
    static RunValue wallTime(std::string run, std::string unit = "ms");
    static RunValue processorTime(std::string run, std::string unit = "ms");
    static RunValue counter(std::string run, std::string name, std::string unit = {},
                            double scale = 1);
};
