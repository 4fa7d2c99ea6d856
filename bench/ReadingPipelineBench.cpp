// The reading pipeline: the simulated head streams full blocks of sample lines through the head
// thread "AM", the measurement manager, Brain, the statistics and the log writer "CL" into the log
// file (stop after N points, every reading). Measured from the first block to the finished
// status; the log must hold every reading. Every thread runs on one core.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "bench/Figures.h"
#include "bench/SmokeRun.h"
#include "board/BoardState.h"
#include "meter/app/BasicBrainImpl.h"
#include "meter/app/tests/RecordingManagers.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/StringManager.h"
#include "meter/resources/ProgramResources.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/UniqueHandle.h"
#include "sim/head/HeadSimulator.h"

using PipelineBrain = BasicBrain<RecordingUiManager, RecordingPcCommsManager>;
template class BasicBrain<RecordingUiManager, RecordingPcCommsManager>;

namespace {

// Runs the loop until `done` holds, checked after every message and every millisecond.
template <class Condition>
void runUntil(PipelineBrain& brain, Condition done) {
    platform::UniqueHandle<> stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Timer check(static_cast<AmManagerEventInterface&>(brain));
    auto test = [&] {
        if (done()) SetEvent(stop.get());
    };
    check.start(test, 1, true);
    brain.uiManager().onPoll = test;
    brain.run(stop.get());
    brain.uiManager().onPoll = nullptr;
}

std::size_t sampleLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::size_t lines = 0;
    bool counting = false;
    for (std::string line; std::getline(in, line);) {
        if (counting) ++lines;
        if (line.find("Timestamp") != std::string::npos) counting = true;
    }
    return lines;
}

void ReadingPipeline(benchmark::State& state) {
    pinToOneCore();
    const int count = static_cast<int>(state.range(0));
    BenchFolder dir;
    board::BoardState board(dir.path());
    platform::files::MountScope disk(L"\\Removable Disk", dir.path() / "disk");
    std::filesystem::create_directories(dir.path() / "disk");
    registerProgramResources();
    ParameterStore::registerParameters();
    StringManager::init(GetModuleHandleW(nullptr));
    sim::head::HeadTimings timings = sim::head::HeadTimings::immediate();
    timings.samplesPerBlock = 128;
    sim::head::HeadSimulator simulator(board, sim::head::HeadProfile::thermopile(), timings);
    std::optional<PipelineBrain> brain(std::in_place);
    // The measurement is the screens' to start once the head has published its settings; the
    // recording screens stand in for them here.
    runUntil(*brain, [&] { return brain->headSettings().mode != nullptr; });
    brain->startMeasurement(true);
    LogSettings settings;
    settings.stopMode = 2;
    settings.sampling = 1;
    settings.groupSize = 1;
    settings.pointCount = count;
    brain->setLogSettings(settings);
    for (auto _ : state) {
        state.PauseTiming();
        brain->startLogging();
        state.ResumeTiming();
        // The head keeps 256 lines: a new block only when the meter has read most of them. It
        // streams until the log is finished, not for a fixed count: blocks the head thread reads
        // before the measurement's stream commands reach it carry no readings for the log, and
        // how many those are depends on how the threads were scheduled.
        std::atomic<bool> logFinished{false};
        std::thread feeder([&] {
            while (!logFinished.load()) {
                if (simulator.head().queuedLines() < 128) {
                    simulator.head().produceStreamBlock();
                } else {
                    std::this_thread::yield();
                }
            }
        });
        runUntil(*brain, [&] { return brain->log().status().status.finished; });
        state.PauseTiming();
        logFinished = true;
        feeder.join();
        const std::uint64_t logged = brain->log().status().status.statistics.count;
        const std::wstring path = brain->log().status().status.filePath;
        brain->stopLogging(1);
        const auto file = platform::files::hostPath(path);
        if (logged != static_cast<std::uint64_t>(count) || !file ||
            sampleLines(*file) != static_cast<std::size_t>(count)) {
            state.SkipWithError("readings were lost");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    brain.reset();
}
constexpr int readings = 200000;
BENCHMARK(ReadingPipeline)
    ->Arg(SmokeRun::size(readings, 2000))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(SmokeRun::iterations(3));

const bool declared = [] {
    Figures::instance().median("readings from the head into the log file",
                               RunValue::counter("ReadingPipeline/" + std::to_string(readings), "items_per_second",
                                                 "k/s", 1e-3),
                               {"every reading logged, one core"}, Figures::Goal::least(400));
    return true;
}();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
