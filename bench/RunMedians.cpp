/*
 * Gathers the numbers of finished benchmark runs and answers with their medians. Runs are filed
 * under a trimmed name, single repetitions apart from the library's own median rows, and a
 * RunValue is looked up by that same name, repetitions first.
 */
#include "bench/RunMedians.h"

#include <algorithm>

void RunMedians::add(const Run& run) {
    if (run.error_occurred)
        return;
    if (run.run_type == Run::RT_Iteration)
        addFields(run, m_repetitions[nameOf(run)]);
    else if (run.aggregate_name == "median")
        addFields(run, m_reportedMedians[nameOf(run)]);
}

std::optional<double> RunMedians::median(const RunValue& value) const {
    for (const auto* runs : {&m_repetitions, &m_reportedMedians}) {
        const auto run = runs->find(value.run);
        if (run == runs->end())
            continue;
        const auto field = run->second.find(value.field);
        // A run found without this field ends the search, so the reported medians are not tried.
        if (field == run->second.end())
            return std::nullopt;
        if (const auto found = middle(field->second))
            return *found * value.scale;
    }
    return std::nullopt;
}

std::size_t RunMedians::repetitions() const {
    std::size_t most = 0;
    // at() cannot throw here: addFields gives every entry a "real_time".
    for (const auto& [name, fields] : m_repetitions)
        most = std::max(most, fields.at("real_time").size());
    return most;
}

std::string RunMedians::nameOf(const Run& run) {
    benchmark::BenchmarkName name = run.run_name;
    name.min_time.clear();
    name.min_warmup_time.clear();
    name.iterations.clear();
    name.repetitions.clear();
    name.time_type.clear();
    return name.str();
}

void RunMedians::addFields(const Run& run, Fields& fields) {
    // The accumulated times cover all iterations, so 3 s over 1000 gives 0.003 s; the floor of 1
    // prevents division by zero.
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(run.iterations, 1));
    fields["real_time"].push_back(run.real_accumulated_time / iterations);
    fields["cpu_time"].push_back(run.cpu_accumulated_time / iterations);
    for (const auto& [name, counter] : run.counters)
        fields[name].push_back(counter.value);
}

std::optional<double> RunMedians::middle(std::vector<double> values) {
    if (values.empty())
        return std::nullopt;
    // Sorts its own copy. For 4, 1, 3, 2 half is 2, giving (2 + 3) / 2 = 2.5.
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}
