/*
 * Collects figures by name and turns them into a text table after the runs. A declared figure
 * holds only which run values to look up, a recorded one holds the numbers themselves, and medians
 * are taken when table() is called. One mutex guards the map and the list that keeps its order.
 */
#include "bench/Figures.h"

#include <cstdio>

#include "bench/RunMedians.h"

namespace {

// The format must take exactly one double. The text is cut at 63 characters.
std::string formatted(const char* format, double value, const std::string& unit) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return unit.empty() ? text : std::string(text) + " " + unit;
}

}  // namespace

Figures& Figures::instance() {
    // Created on first use, so initializers at namespace scope can call this in whatever order
    // they run.
    static Figures figures;
    return figures;
}

void Figures::median(const std::string& name, RunValue value, FigureBaseline baseline, Goal goal) {
    // Copied first: the braces below are evaluated left to right, so the unit would be read after
    // `value` had been moved from.
    std::string unit = value.unit;
    declare(name, Figure{{}, std::move(value), std::nullopt, std::move(unit), std::move(baseline), goal});
}

void Figures::ratio(const std::string& name, RunValue value, RunValue per, const std::string& baseline,
                    Goal goal) {
    // Takes a copy of `per` before the next statement moves it away.
    FigureBaseline against(baseline, per);
    declare(name, Figure{{}, std::move(value), std::move(per), "x", std::move(against), goal});
}

void Figures::record(const std::string& name, double value, const std::string& unit,
                     const std::string& baseline, Goal goal) {
    std::lock_guard lock(m_mutex);
    Figure& figure = declared(name);
    // Earlier recorded values are kept, so 1.1 and then 1.2 give {1.1, 1.2}, but a figure declared
    // from a run starts afresh. Unit, baseline and goal are those of the latest call.
    std::vector<double> values = figure.value ? std::vector<double>{} : std::move(figure.recorded);
    values.push_back(value);
    figure = Figure{std::move(values), std::nullopt, std::nullopt, unit, baseline, goal};
}

void Figures::declare(const std::string& name, Figure figure) {
    std::lock_guard lock(m_mutex);
    declared(name) = std::move(figure);
}

// The caller must hold m_mutex, which cannot be locked twice. A name joins the order only when
// new, so a redeclared figure keeps its row.
Figures::Figure& Figures::declared(const std::string& name) {
    const auto [figure, added] = m_figures.try_emplace(name);
    if (added)
        m_order.push_back(name);
    return figure->second;
}

std::string Figures::table(const RunMedians& medians, Judging judging) const {
    std::lock_guard lock(m_mutex);
    if (m_order.empty())
        return {};
    char line[512];
    const std::size_t repetitions = medians.repetitions();
    const std::string heading =
        repetitions > 1 ? "== figure (medians of " + std::to_string(repetitions) + " repetitions)"
                        : "== figure";
    std::snprintf(line, sizeof line, "\n%-58s %14s  %-44s %s\n", heading.c_str(), "value", "baseline", "goal");
    std::string text = line;
    for (const std::string& name : m_order) {
        const Figure& figure = m_figures.at(name);
        const std::optional<double> value = valueOf(figure, medians);
        const std::string shown = value ? formatted("%10.4g", *value, "") : std::string(10, ' ') + "-";
        // 10 digits' width, a space and 3 for the unit fill the heading's 14 columns.
        std::snprintf(line, sizeof line, "%-58s %s %-3s  %-44s %s\n", name.c_str(), shown.c_str(),
                      figure.unit.c_str(), baselineText(figure, medians).c_str(),
                      goalText(figure, value, judging).c_str());
        text += line;
    }
    return text;
}

std::optional<double> Figures::valueOf(const Figure& figure, const RunMedians& medians) {
    if (!figure.value)
        return RunMedians::middle(figure.recorded);
    const std::optional<double> value = medians.median(*figure.value);
    if (!value || !figure.per)
        return value;
    const std::optional<double> per = medians.median(*figure.per);
    // A ratio without a usable divisor counts as not measured.
    if (!per || *per == 0)
        return std::nullopt;
    // In the same units, whichever each is shown in.
    return (*value / figure.value->scale) / (*per / figure.per->scale);
}

std::string Figures::baselineText(const Figure& figure, const RunMedians& medians) {
    const FigureBaseline& baseline = figure.baseline;
    if (!baseline.value)
        return baseline.text;
    const std::optional<double> value = medians.median(*baseline.value);
    const std::string measured = value ? formatted("%.4g", *value, baseline.value->unit) : "-";
    return baseline.text.empty() ? measured : baseline.text + " " + measured;
}

std::string Figures::goalText(const Figure& figure, std::optional<double> value, Judging judging) {
    const Goal& goal = figure.goal;
    if (goal.kind == Goal::none)
        return "-";
    const std::string limit = formatted(goal.kind == Goal::atMost ? "<= %g" : ">= %g", goal.limit, "");
    // Comes before the check for a value, so a smoke run never reports a figure as not measured.
    if (judging == Judging::smokeRun)
        return limit + "  not judged (smoke run)";
    if (!value)
        return limit + "  NOT MEASURED";
    return limit + (goal.metBy(*value) ? "  met" : "  MISSED");
}
