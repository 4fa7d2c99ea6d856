// The measurement manager end to end over the simulated head, every thread pinned to one core:
// - from constructing AmManager to the first sample, the stream started at the first publication
//   as the measurement screen will start it: with a head that answers at once (the meter's own
//   share) and with the program's default head timings (counters give the head's own delays);
// - stream throughput: full stream blocks of sample lines from the head through "AM", the queue
//   and processMessage to a counting event interface, every sample delivered once.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "bench/BenchSupport.h"
#include "bench/Figures.h"
#include "bench/SmokeRun.h"
#include "board/BoardState.h"
#include "meter/head/AmManager.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Sync.h"
#include "sim/head/HeadSimulator.h"
#include "testsupport/TempDir.h"

namespace {

// Counts readings; starts the stream at the first publication with a measuring mode.
class CountingEvents final : public AmManagerEventInterface {
public:
    void startTimer(std::uint64_t, Callback, std::uint32_t, bool, bool) override {}
    void stopTimer(std::uint64_t) override {}
    void firmwareError() override {}
    void firmwareUpgradeStarted() override {}
    void headSettingsChanged() override {
        ++publications;
        if (manager != nullptr && manager->headSettings().mode != nullptr && !streaming) {
            manager->startStream(true);
            streaming = true;
        }
    }
    void diagnosticValuesReceived() override { ++diagnostics; }
    void newPulse(const HeadPulse&) override {}
    void newSample(const HeadSample&) override { ++samples; }
    void newReading(const HeadReading&) override {}
    void sensorChanged() override {}
    void filterChanged() override {}
    void rangeChanged() override {}
    void passThroughReply(const std::string&, std::int32_t) override {}
    void streamToHost(const std::string&) override {}
    void passThroughFailure(std::int32_t) override {}
    void factorNotSaved() override {}
    void initializationMessage(const std::wstring&) override {}

    AmManager* manager = nullptr;
    bool streaming = false;
    std::uint64_t publications = 0;
    std::uint64_t diagnostics = 0;
    std::uint64_t samples = 0;
};

// Brain's loop, reduced to the head's queue: one message per wake-up until `done`.
template <class Done>
void runUntil(AmManager& manager, Done done) {
    while (!done()) {
        if (WaitForSingleObject(manager.queueHandle(), 30000) != WAIT_OBJECT_0) {
            throw std::runtime_error("the head thread went quiet");
        }
        manager.processMessage();
    }
}

// The debug lines of a run go nowhere: the benchmark measures the meter, not the terminal.
class QuietDebug {
public:
    QuietDebug() : m_previous(platform::kernel::setDebugSink([](std::wstring_view) {})) {}
    ~QuietDebug() { platform::kernel::setDebugSink(m_previous); }

private:
    platform::kernel::DebugSink m_previous;
};

void identifyToFirstSample(benchmark::State& state, const sim::head::HeadTimings& timings) {
    QuietDebug quiet;
    std::uint64_t transactions = 0;
    for (auto _ : state) {
        testsupport::TempDir dir;
        board::BoardState board(dir.path());
        sim::head::HeadSimulator simulator(board, sim::head::HeadProfile::thermopile(), timings);
        simulator.head().setValues(sim::head::ValueSequence::constant(25.0));
        CountingEvents events;
        auto begin = std::chrono::steady_clock::now();
        {
            AmManager manager(events);
            events.manager = &manager;
            runUntil(manager, [&] { return events.samples > 0; });
            auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
            events.manager = nullptr;
        }
        transactions = simulator.head().transactions().size();
    }
    // What the head itself takes: its answer delay for every command, and up to one stream
    // period before the first block.
    state.counters["headCommands"] = static_cast<double>(transactions);
    state.counters["headDelayMs"] =
        static_cast<double>(transactions * timings.commandDelayMs + timings.streamPeriodMs);
}

void IdentificationToFirstSample(benchmark::State& state) {
    sim::head::HeadTimings immediate = sim::head::HeadTimings::immediate();
    // The head streams on its own, at once.
    immediate.streamPeriodMs = 1;
    identifyToFirstSample(state, immediate);
}
BENCHMARK(IdentificationToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond);

void IdentificationToFirstSampleDefaultHead(benchmark::State& state) {
    identifyToFirstSample(state, sim::head::HeadTimings{});
}
BENCHMARK(IdentificationToFirstSampleDefaultHead)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(SmokeRun::iterations(10));

void StreamThroughput(benchmark::State& state) {
    QuietDebug quiet;
    testsupport::TempDir dir;
    board::BoardState board(dir.path());
    sim::head::HeadTimings timings = sim::head::HeadTimings::immediate();
    // About as many lines as fill the driver's 1024-byte block.
    constexpr int linesPerBlock = 36;
    timings.samplesPerBlock = linesPerBlock;
    sim::head::HeadSimulator simulator(board, sim::head::HeadProfile::thermopile(), timings);
    sim::head::SimulatedHead& head = simulator.head();
    // In the head's highest range: no range events interrupt the stream.
    head.setValues(sim::head::ValueSequence::constant(25.0));
    CountingEvents events;
    AmManager manager(events);
    events.manager = &manager;
    runUntil(manager, [&] { return events.publications > 0; });
    // Until the stream commands have been carried out.
    manager.requestDiagnostics(0, 0);
    runUntil(manager, [&] { return events.diagnostics > 0; });
    // The head streams again once the last command's handler has ended.
    head.awaitStreaming(true);

    // The head keeps at most 256 lines: a few blocks are kept ahead, never more.
    constexpr std::uint64_t aheadLimit = 4 * linesPerBlock;
    constexpr std::uint64_t blocksPerIteration = 100;
    std::uint64_t produced = 0;
    for (auto _ : state) {
        for (std::uint64_t block = 0; block < blocksPerIteration; ++block) {
            while (produced - events.samples >= aheadLimit) {
                runUntil(manager, [&] { return produced - events.samples < aheadLimit; });
            }
            head.awaitStreaming(true);
            head.produceStreamBlock();
            produced += linesPerBlock;
        }
        runUntil(manager, [&] { return events.samples == produced; });
    }
    if (events.samples != produced) {
        state.SkipWithError("samples lost or repeated");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(events.samples));
    events.manager = nullptr;
}
BENCHMARK(StreamThroughput)->Unit(benchmark::kMillisecond);

// Every thread inherits the main thread's core.
const bool pinned = (pinToOneCore(), true);

const bool declared = [] {
    auto& figures = Figures::instance();
    figures.median("identification to the first sample, head at once",
                   RunValue::wallTime("IdentificationToFirstSample"), {"the meter's own share"},
                   Figures::Goal::most(5));
    figures.median("stream throughput", RunValue::counter("StreamThroughput", "items_per_second", "k/s", 1e-3),
                   {"samples through AM to the manager, one core"}, Figures::Goal::least(400));
    return true;
}();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
