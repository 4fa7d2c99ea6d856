/*
 * Prints runs as usual, coloured only on a terminal, then hands every run to the medians and notes
 * the failures' messages.
 */
#include "bench/FigureReporter.h"

#include <unistd.h>

FigureReporter::FigureReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred)
            m_failures.push_back(run.benchmark_name() + ": " + run.error_message);
        m_medians.add(run);
    }
}
