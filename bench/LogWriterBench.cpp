// The log writer: sample lines from batches in its queue to bytes in the file, formatting
// included, beside the same lines formatted with snprintf into one buffer and written with fwrite.
// Every thread runs on one core.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "meter/log/CChannelsLog.h"
#include "platform/files/FileSystem.h"

namespace {

constexpr int batchSize = 1000;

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
    for (auto _ : state) {
        CChannelsLog log(timers);
        log.start(descriptor, settings, {0, L"W", false, 0.0, 0.0});
        for (int i = 0; i < count; i += batchSize) {
            for (int j = i; j < std::min(count, i + batchSize); ++j) log.addSample(samples[j]);
            timers.fireAll();
        }
        while (!log.status().status.finished) std::this_thread::yield();
        log.stop(1);
        if (log.status().status.statistics.count != static_cast<std::uint64_t>(count)) {
            state.SkipWithError("lines were lost");
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(LogWriter)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void SnprintfAndFwrite(benchmark::State& state) {
    pinToOneCore();
    const int count = static_cast<int>(state.range(0));
    BenchFolder dir;
    const std::vector<HeadSample> samples = readings(count);
    const std::string path = (dir.path() / "baseline.txt").string();
    for (auto _ : state) {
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
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(SnprintfAndFwrite)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
