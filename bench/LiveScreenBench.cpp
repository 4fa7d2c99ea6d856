// The live bar-graph screen, the whole chain: the simulated head streaming at its fastest (one
// full 1024-byte block every millisecond), the head thread "AM", Brain's own loop with its
// timers, the bar-graph screen state and the display on its "UI" thread (headless) with the
// shipped gui.json. Every thread runs on one core, as on the instrument. Two cases: the energy
// mode, where every reading refreshes the screen, and the power mode on the 66 ms refresh.
//
// Each iteration runs the loop for one second of real time. Counters:
// - readings_per_s: stream lines the meter read; sent_per_s: screen updates the machine sent (the
//   display applies every one it is sent, in order: its queue keeps them all, so no count of
//   applied or lost updates is kept, as it could not differ);
// - queue_depth_max: the display's request queue at its deepest, counted at every send;
// - refreshes: the first update after each wake-up of the meter's loop (a stream block read, or
//   a refresh timer); queued_at_refresh: those that found any update still queued (the strict
//   form of the goal: on one core the display runs only while the loop waits, and the loop
//   handles two waiting blocks back to back); behind_at_refresh: those that found an update sent
//   before the previous refresh still queued (the display a whole refresh behind); left_queued:
//   updates queued when the loop stopped;
// - lag_mean_ms, lag_max_ms: from a reading's arrival to its value in the script context, counted
//   from the head's block (its time stamp, whole milliseconds), so the read is included;
// - capacity_per_s: updates per second the display applies when flooded with the screen's own
//   update (paints coalesced, as its loop does), capacity_ratio its ratio to sent_per_s;
//   paint_capacity_per_s: one update and its paint at a time.
// Goals: behind_at_refresh 0, lag_max_ms under one refresh period (66 ms), capacity_ratio at
// least 2.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMeter.h"
#include "bench/Figures.h"
#include "bench/SmokeRun.h"
#include "meter/core/MillisecondClock.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Debug.h"

namespace {

using Clock = std::chrono::steady_clock;

const auto quietDebug = platform::kernel::setDebugSink([](std::wstring_view) {});

std::int64_t readingTime(const std::vector<Ui::ScreenParam>& parameters) {
    for (const Ui::ScreenParam& parameter : parameters) {
        if (parameter.name == ScreenKey::TimeStamp) {
            if (const auto* stamp = parameter.value.get<CTimeStamp>()) return stamp->microseconds();
        }
    }
    return -1;
}

// What the send tap (the mediator's thread) and the display's update observer (the "UI" thread)
// count.
class UpdateFigures {
public:
    UpdateFigures(UiManager& ui, std::int64_t anchorDelayUs) : m_ui(ui), m_anchorDelayUs(anchorDelayUs) {
        m_ui.setSendTap([this](const ToUiModule::Message& message) { sent(message); });
        // The loop polls the display after every message it handles.
        m_ui.setPollObserver([this] { m_woken = true; });
        m_ui.uiModule().setUpdateObserver(
            [this](const ToUiModule::SetScreenParams& update) { applied(update); });
    }
    ~UpdateFigures() {
        m_ui.uiModule().setUpdateObserver(nullptr);
        m_ui.setPollObserver(nullptr);
        m_ui.setSendTap(nullptr);
    }
    UpdateFigures(const UpdateFigures&) = delete;
    UpdateFigures& operator=(const UpdateFigures&) = delete;

    std::uint64_t sentCount() const { return m_sent; }
    DWORD largestDepth() const { return m_largestDepth; }
    std::uint64_t refreshes() const { return m_refreshes; }
    std::uint64_t queuedAtRefresh() const { return m_queuedAtRefresh; }
    std::uint64_t behindAtRefresh() const { return m_behindAtRefresh; }
    double lagMeanMs() const {
        return m_lagCount == 0 ? 0.0 : static_cast<double>(m_lagSumUs) / static_cast<double>(m_lagCount) / 1000.0;
    }
    double lagMaxMs() const { return static_cast<double>(m_lagMaxUs) / 1000.0; }
    // The lag 99 in 100 updates stay within.
    double lagP99Ms() const {
        std::lock_guard lock(m_lagsMutex);
        if (m_lagsUs.empty()) return 0.0;
        std::vector<std::int64_t> lags(m_lagsUs.begin(), m_lagsUs.end());
        const auto at = lags.begin() + static_cast<std::ptrdiff_t>((lags.size() - 1) * 99 / 100);
        std::nth_element(lags.begin(), at, lags.end());
        return static_cast<double>(*at) / 1000.0;
    }
    // One update of the bar graph as the screen sends it.
    std::vector<Ui::ScreenParam> sampleUpdate() const { return m_sample; }

private:
    void sent(const ToUiModule::Message& message) {
        const auto* update = dynamic_cast<const ToUiModule::SetScreenParams*>(&message);
        if (update == nullptr) return;
        // The tap runs just before the update is queued.
        const DWORD waiting = m_ui.uiModule().queuedRequests();
        m_largestDepth = std::max(m_largestDepth, waiting + 1);
        ++m_sent;
        if (m_woken) {
            m_woken = false;
            ++m_refreshes;
            if (waiting > 0) ++m_queuedAtRefresh;
            if (waiting > m_sentSinceRefresh) ++m_behindAtRefresh;
            m_sentSinceRefresh = 0;
        }
        ++m_sentSinceRefresh;
        if (m_sample.empty() && readingTime(update->parameters) >= 0) m_sample = update->parameters;
    }

    void applied(const ToUiModule::SetScreenParams& update) {
        const std::int64_t time = readingTime(update.parameters);
        if (time < 0) return;
        const auto lag = static_cast<std::int64_t>(m_displayClock.microseconds()) - time + m_anchorDelayUs;
        m_lagSumUs += lag;
        ++m_lagCount;
        if (lag > m_lagMaxUs) m_lagMaxUs = lag;
        std::lock_guard lock(m_lagsMutex);
        m_lagsUs.push_back(lag);
    }

    UiManager& m_ui;
    const std::int64_t m_anchorDelayUs;
    // The mediator's thread.
    std::uint64_t m_sent = 0;
    DWORD m_largestDepth = 0;
    bool m_woken = false;
    std::uint64_t m_sentSinceRefresh = 0;
    std::uint64_t m_queuedAtRefresh = 0;
    std::uint64_t m_refreshes = 0;
    std::uint64_t m_behindAtRefresh = 0;
    std::vector<Ui::ScreenParam> m_sample;
    // The "UI" thread; read by the benchmark once the display is at rest.
    MillisecondClock m_displayClock;
    std::atomic<std::int64_t> m_lagSumUs{0};
    std::atomic<std::uint64_t> m_lagCount{0};
    std::atomic<std::int64_t> m_lagMaxUs{0};
    mutable std::mutex m_lagsMutex;
    // Kept in blocks: a vector doubling past 65536 lags copied them on the display's thread, which
    // stood still for milliseconds while the loop went on sending, and counted against it.
    std::deque<std::int64_t> m_lagsUs;
};

// Stream lines in the blocks the meter read since the head's calls were last cleared.
std::uint64_t readingsRead(const sim::head::SimulatedHead& head) {
    std::uint64_t lines = 0;
    for (const sim::head::HeadCall& call : head.calls()) {
        if (call.kind == sim::head::HeadCall::Kind::streamRead) {
            lines += static_cast<std::uint64_t>(std::count(call.data.begin(), call.data.end(), '*'));
        }
    }
    return lines;
}

void setStream(BenchMeter& meter, bool fastest) {
    sim::head::HeadTimings timings = sim::head::HeadTimings::immediate();
    if (fastest) {
        // A smoke run only shows the chain runs to its end: at full rate, on one core shared with
        // other tests under the sanitizers, the meter falls ever further behind the head.
        timings.streamPeriodMs = SmokeRun::size(1, 50);
        timings.fullBlocks = !SmokeRun::active();
    }
    meter.simulator().setTimings(timings);
}

double seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Updates per second the display applies: `count` copies of the update sent as fast as the
// machine can send them to the display at rest (flooded), or one at a time, each to the display
// at rest with its paint done.
double displayCapacity(BenchMeter& meter, const std::vector<Ui::ScreenParam>& update, int count, bool oneAtATime) {
    meter.ui().waitUntilDisplayIdle();
    const auto start = Clock::now();
    for (int n = 0; n < count; ++n) {
        meter.ui().send(std::make_unique<ToUiModule::SetScreenParams>(update, false));
        if (oneAtATime) meter.ui().waitUntilDisplayIdle();
    }
    meter.ui().waitUntilDisplayIdle();
    return count / seconds(Clock::now() - start);
}

// The counters that have goals, as figures. The display's capacity over the updates sent is a
// figure only where the screen refreshes at every reading: refreshing every 66 ms it sends too
// few updates for the ratio ever to fall near its goal.
void recordFigures(const std::string& name, benchmark::State& state, bool capacityMatters) {
    auto& figures = Figures::instance();
    char sent[48];
    std::snprintf(sent, sizeof sent, "of %.0f refreshes",
                  static_cast<double>(state.counters["refreshes"]));
    figures.record(name + ": behind_at_refresh", state.counters["behind_at_refresh"], "", sent,
                   Figures::Goal::most(0));
    figures.record(name + ": lag_max_ms", state.counters["lag_max_ms"], "ms",
                   "one refresh period 66 ms", Figures::Goal::most(66));
    figures.record(name + ": lag_p99_ms", state.counters["lag_p99_ms"], "ms", "99 in 100 updates, beside the max",
                   Figures::Goal::most(66));
    if (!capacityMatters) return;
    std::snprintf(sent, sizeof sent, "sent %.0f updates/s",
                  static_cast<double>(state.counters["sent_per_s"]));
    figures.record(name + ": capacity_ratio", state.counters["capacity_ratio"], "x", sent,
                   Figures::Goal::least(2));
}

void liveBarGraph(benchmark::State& state, const std::string& name, int mode, bool capacityMatters) {
    pinToOneCore();
    sim::head::HeadProfile profile = sim::head::HeadProfile::thermopile();
    profile.mode = mode;
    profile.values = sim::head::ValueSequence::noise(1.5, 0.01);
    BenchMeter meter(std::move(profile));
    sim::head::SimulatedHead& head = meter.simulator().head();
    // The simulated head's calibration lies years back: past its reminder, as a user would go.
    if (meter.ui().currentScreenGroup() == UiManager::calibrationDue) {
        meter.ui().goToMeasurementScreen();
        meter.settle();
    }
    if (meter.ui().currentScreenGroup() != UiManager::measurement) {
        state.SkipWithError(("no measurement screen; screen group " +
                             std::to_string(meter.ui().currentScreenGroup())).c_str());
        return;
    }
    if (!head.awaitStreaming(true)) {
        state.SkipWithError("the measurement screen did not start the stream");
        return;
    }
    // The meter anchors the head's time stamps at the arrival of the first reading; what that
    // arrival took is added back, so that lags count from the head's block.
    MillisecondClock clock;
    const auto produced = static_cast<std::int64_t>(clock.microseconds());
    head.produceStreamBlock();
    while (head.queuedLines() > 0) std::this_thread::yield();
    meter.settle();
    const std::int64_t anchorDelayUs = std::max<std::int64_t>(meter.brain().currentReading().time - produced, 0);
    std::optional<UpdateFigures> figures(std::in_place, meter.ui(), anchorDelayUs);
    double window = 0.0;
    std::uint64_t readings = 0;
    std::uint64_t sentInWindow = 0;
    std::uint64_t leftQueued = 0;
    for (auto _ : state) {
        head.clearCalls();
        const std::uint64_t sentBefore = figures->sentCount();
        setStream(meter, true);
        const auto start = Clock::now();
        meter.runFor(1000);
        window += seconds(Clock::now() - start);
        sentInWindow += figures->sentCount() - sentBefore;
        leftQueued = std::max<std::uint64_t>(leftQueued, meter.ui().uiModule().queuedRequests());
        setStream(meter, false);
        readings += readingsRead(head);
        meter.settle();
    }
    meter.ui().waitUntilDisplayIdle();
    const double sentPerSecond = static_cast<double>(sentInWindow) / window;
    state.counters["readings_per_s"] = static_cast<double>(readings) / window;
    state.counters["sent_per_s"] = sentPerSecond;
    state.counters["queue_depth_max"] = figures->largestDepth();
    state.counters["refreshes"] = static_cast<double>(figures->refreshes());
    state.counters["queued_at_refresh"] = static_cast<double>(figures->queuedAtRefresh());
    state.counters["behind_at_refresh"] = static_cast<double>(figures->behindAtRefresh());
    state.counters["left_queued"] = static_cast<double>(leftQueued);
    state.counters["lag_mean_ms"] = figures->lagMeanMs();
    state.counters["lag_max_ms"] = figures->lagMaxMs();
    state.counters["lag_p99_ms"] = figures->lagP99Ms();
    const std::vector<Ui::ScreenParam> update = figures->sampleUpdate();
    figures.reset();
    if (update.empty()) {
        state.SkipWithError("no reading reached the screen");
        return;
    }
    const double capacity = displayCapacity(meter, update, SmokeRun::size(20000, 200), false);
    state.counters["capacity_per_s"] = capacity;
    state.counters["capacity_ratio"] = capacity / sentPerSecond;
    state.counters["paint_capacity_per_s"] = displayCapacity(meter, update, SmokeRun::size(500, 10), true);
    recordFigures(name, state, capacityMatters);
}

// Energy: every reading refreshes the screen (reading kind 0).
void EveryReadingRefreshes(benchmark::State& state) {
    liveBarGraph(state, "EveryReadingRefreshes", 3, true);
}
BENCHMARK(EveryReadingRefreshes)->Iterations(SmokeRun::iterations(3))->UseRealTime()->Unit(benchmark::kMillisecond);

// Power: the screen refreshes every 66 ms, the reading text every 500 ms (reading kind 1).
void RefreshEvery66Ms(benchmark::State& state) {
    liveBarGraph(state, "RefreshEvery66Ms", 2, false);
}
BENCHMARK(RefreshEvery66Ms)->Iterations(SmokeRun::iterations(3))->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

VELTRIX_BENCHMARK_MAIN();
