// The log writer: sample lines from batches in its queue to bytes in the file, formatting
// included, beside the same lines formatted with snprintf into one buffer and written with fwrite.
// Every thread runs on one core. The figure is the writer's processor time per line (all of the
// process's threads) over the baseline's: on a loaded machine that core is shared with other
// programs, which the wall time counts and the processor time does not.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Figures.h"
#include "meter/log/CChannelsLog.h"
#include "platform/files/FileSystem.h"

namespace {

constexpr int batchSize = 1000;

// Seconds of processor time the whole process has used.
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Per line, of each side's last run: processor and wall nanoseconds.
struct LineCost {
    double processorNs = 0;
    double wallNs = 0;
};
std::optional<LineCost> writerCost;
std::optional<LineCost> baselineCost;

// Each benchmark's iterations, timed on both clocks.
class LineCosts {
public:
    explicit LineCosts(benchmark::State& state) : m_state(state) {}

    template <class Work>
    void run(int lines, Work work) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double processorStart = processSeconds();
        for (auto _ : m_state) work();
        const double processor = processSeconds() - processorStart;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double count = static_cast<double>(m_state.iterations()) * lines;
        m_cost = LineCost{processor / count * 1e9, wall / count * 1e9};
        m_state.SetItemsProcessed(m_state.iterations() * lines);
        m_state.counters["processor ns/line"] = m_cost.processorNs;
    }
    const LineCost& cost() const { return m_cost; }

private:
    benchmark::State& m_state;
    LineCost m_cost;
};

// Once both sides have run.
void recordRatio() {
    if (!writerCost || !baselineCost) return;
    char baseline[96];
    std::snprintf(baseline, sizeof baseline, "snprintf+fwrite %.0f ns/line, writer %.0f",
                  baselineCost->processorNs, writerCost->processorNs);
    Figures::instance().record("log writer / snprintf+fwrite, processor time per line",
                               writerCost->processorNs / baselineCost->processorNs, "x", baseline,
                               Figures::Goal::most(1.3));
    std::snprintf(baseline, sizeof baseline, "snprintf+fwrite %.0f ns/line, writer %.0f",
                  baselineCost->wallNs, writerCost->wallNs);
    Figures::instance().record("log writer / snprintf+fwrite, wall time per line",
                               writerCost->wallNs / baselineCost->wallNs, "x", baseline);
}

std::vector<HeadSample> readings(int count) {
    std::vector<HeadSample> samples(count);
    for (int i = 0; i < count; ++i) {
        samples[i].time = 1000000 + i * 100LL;
        samples[i].value = 1.0e-3 + (i % 997) * 1.3e-6;
        samples[i].channelValue = samples[i].value;
    }
    return samples;
}

void LogWriter(benchmark::State& state) {
    pinToOneCore();
    const int count = static_cast<int>(state.range(0));
    BenchFolder dir;
    platform::files::MountScope disk(L"\\Removable Disk", dir.path());
    std::filesystem::create_directories(dir.path() / "Log Files");
    const std::vector<HeadSample> samples = readings(count);
    HandDrivenTimers timers;
    LogDescriptor descriptor;
    descriptor.filePath = L"\\Removable Disk\\Log Files\\BENCH_01.txt";
    descriptor.header = L";PC Software:Orlande compatible log file\r\n";
    LogSettings settings;
    settings.stopMode = 2;
    settings.sampling = 1;
    settings.groupSize = 1;
    settings.pointCount = count;
    const std::filesystem::path file = dir.path() / "Log Files" / "BENCH_01.txt";
    LineCosts costs(state);
    costs.run(count, [&] {
        // A log only ever makes its file new, as the baseline's fopen empties its own.
        std::filesystem::remove(file);
        CChannelsLog log(timers);
        // Each hand-over waits for the writer's pass: no thread spins while another works.
        log.setHandOverAwaited(true);
        if (!log.start(descriptor, settings, {0, L"W", false, 0.0, 0.0})) {
            state.SkipWithError("the log did not start");
            return;
        }
        for (int i = 0; i < count; i += batchSize) {
            for (int j = i; j < std::min(count, i + batchSize); ++j) log.addSample(samples[j]);
            timers.fireAll();
        }
        while (!log.status().status.finished) std::this_thread::yield();
        log.stop(1);
        if (log.status().status.statistics.count != static_cast<std::uint64_t>(count)) {
            state.SkipWithError("lines were lost");
        }
    });
    writerCost = costs.cost();
    recordRatio();
}
BENCHMARK(LogWriter)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void SnprintfAndFwrite(benchmark::State& state) {
    pinToOneCore();
    const int count = static_cast<int>(state.range(0));
    BenchFolder dir;
    const std::vector<HeadSample> samples = readings(count);
    const std::string path = (dir.path() / "baseline.txt").string();
    LineCosts costs(state);
    costs.run(count, [&] {
        std::string buffer;
        char line[96];
        for (const HeadSample& sample : samples) {
            const long long since = sample.time - samples.front().time;
            const int length = std::snprintf(line, sizeof line, "%10lld.%06lld\t %.3e \t\r\n",
                                             since / 1000000, since % 1000000, sample.value);
            buffer.append(line, static_cast<std::size_t>(length));
        }
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(buffer.data(), 1, buffer.size(), file);
        std::fclose(file);
    });
    baselineCost = costs.cost();
    recordRatio();
}
BENCHMARK(SnprintfAndFwrite)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
