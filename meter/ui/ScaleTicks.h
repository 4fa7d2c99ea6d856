#pragma once
// The tick values of a graph scale (bar chart, needle): ticks lie on multiples of a tenth of a
// decimal unit; those on whole units are major, those on half units middle, the others minor; and
// only every k-th tenth is used (k one of 1, 2, 5, 10, 20, 50, 100), so that ticks are at least
// `minimumStep` apart. A pure function.

#include <vector>

namespace Ui {

struct ScaleTicks {
    std::vector<double> major;
    std::vector<double> middle;
    std::vector<double> minor;
};

// `mantissaThreshold` decides whether the unit is the span's decade or a tenth of it (both
// callers pass 1.5). An empty span, a minimum step no stride reaches, a maximum below the minimum
// and arguments that are not finite (or whose decade no double holds) give three empty lists.
ScaleTicks calculateScaleTicks(double minimum, double maximum, double minimumStep,
                               double mantissaThreshold);

}  // namespace Ui
