// Screen switches through the real machine: the meter's mediator with its screen-state machine,
// the display on its "UI" thread (headless) with the shipped gui.json, the simulated board and
// head. Each iteration times one switch, from the display's request taken by UiManager::poll to
// the display at rest with the new view laid out and painted; between iterations (untimed) the
// meter goes back to the main menu and settles. Among the switches: to the live bar graph with the
// head streaming, and to a log display (a log started from the log settings on a disk). Each
// reports its largest switch (goal: every switch within 5 ms), its mean (goal: 1 ms) and the page
// faults of the whole process per switch (goal: 10; a fresh screen-sized surface alone costs 75).
// DisplayBench's mainMenuFullRepaint is the figure to compare with.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench/BenchMeter.h"
#include "bench/Figures.h"
#include "bench/SmokeRun.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/ui/ScreenNames.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Debug.h"

namespace {

// The switches print their head traffic; the figures are what matters here.
const auto quietDebug = platform::kernel::setDebugSink([](std::wstring_view) {});

using Meter = CommandMeter;

Meter& meter() {
    static Meter instance;
    return instance;
}

// Page faults of the whole process so far.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The times and page faults of one benchmark's switches, reported as its largest, its mean and its
// faults per switch.
class SwitchTimes {
public:
    SwitchTimes(benchmark::State& state, std::string name)
        : m_state(state), m_name(std::move(name)) {}
    ~SwitchTimes() {
        if (m_seconds.empty())
            return;
        const double largest = *std::max_element(m_seconds.begin(), m_seconds.end()) * 1000.0;
        const double mean =
            std::accumulate(m_seconds.begin(), m_seconds.end(), 0.0) / m_seconds.size() * 1000.0;
        const double faults = static_cast<double>(m_faults) / m_seconds.size();
        m_state.counters["max_us"] = largest * 1000.0;
        m_state.counters["faults"] = faults;
        char baseline[48];
        std::snprintf(baseline, sizeof baseline, "mean %.3f ms of %zu", mean, m_seconds.size());
        Figures::instance().record(m_name + ": largest", largest, "ms", baseline,
                                   Figures::Goal::most(5));
        std::snprintf(baseline, sizeof baseline, "largest %.3f ms", largest);
        Figures::instance().record(m_name + ": mean", mean, "ms", baseline, Figures::Goal::most(1));
        std::snprintf(baseline, sizeof baseline, "%ld in %zu switches", m_faults, m_seconds.size());
        Figures::instance().record(m_name + ": page faults per switch", faults, "", baseline,
                                   Figures::Goal::most(10));
    }
    SwitchTimes(const SwitchTimes&) = delete;
    SwitchTimes& operator=(const SwitchTimes&) = delete;

    // One switch: the meter's timed poll.
    void time(Meter& meter) {
        const long faultsBefore = pageFaults();
        const double seconds = meter.timedPoll();
        m_faults += pageFaults() - faultsBefore;
        m_state.SetIterationTime(seconds);
        m_seconds.push_back(seconds);
    }

private:
    benchmark::State& m_state;
    const std::string m_name;
    std::vector<double> m_seconds;
    long m_faults = 0;
};

// A switch by the display's request for `screen`, from the screen `from`.
void switchTo(benchmark::State& state, const char* name, int screen,
              int from = Ui::mainMenuScreen) {
    Meter& m = meter();
    SwitchTimes times(state, name);
    for (auto _ : state) {
        m.request(from);
        m.queue(std::make_unique<FromUiModule::SetScreenRequest>(screen));
        times.time(m);
        m.settle();
    }
    m.request(Ui::mainMenuScreen);
}

// The calibrate-factor screen, by Continue on the calibration options screen (no request makes it).
void switchToCalibrationFactor(benchmark::State& state) {
    Meter& m = meter();
    SwitchTimes times(state, "switchToCalibrationFactor");
    for (auto _ : state) {
        m.request(Ui::calibrationOptionsScreen);
        m.queue(std::make_unique<FromUiModule::CommandSelected>(m.commandIndex(ScreenKey::SetSensitivityCal)));
        m.settle();
        m.queue(std::make_unique<FromUiModule::CommandSelected>(m.commandIndex(ScreenKey::ChooseFactorCommand)));
        times.time(m);
        m.settle();
    }
    m.request(Ui::mainMenuScreen);
}

// The bar graph while the head streams a block every 10 ms: the switch starts the stream and its
// screen meets readings at once.
void toLiveBarChart(benchmark::State& state) {
    sim::head::HeadTimings streaming = sim::head::HeadTimings::immediate();
    streaming.streamPeriodMs = 10;
    meter().simulator().setTimings(streaming);
    switchTo(state, "toLiveBarChart", Ui::barChartScreen);
    meter().simulator().setTimings(sim::head::HeadTimings::immediate());
    meter().settle();
}

// A log display, by Start on the log settings screen with a disk inserted. Going back to the main
// menu abandons the run, so every iteration starts a new one.
void toLogDisplay(benchmark::State& state) {
    BenchFolder disk;
    platform::files::MountScope inserted(L"\\Removable Disk", disk.path());
    Meter& m = meter();
    SwitchTimes times(state, "toLogDisplay");
    for (auto _ : state) {
        m.request(Ui::logSettingsScreen);
        const int start = m.commandIndex(ScreenKey::StartStopCommand);
        if (start < 0) {
            state.SkipWithError("the log settings offer no Start");
            break;
        }
        m.queue(std::make_unique<FromUiModule::CommandSelected>(start));
        times.time(m);
        m.settle();
        m.request(Ui::mainMenuScreen);
    }
    m.request(Ui::mainMenuScreen);
}

}  // namespace

#define SCREEN_SWITCH(name, ...)             \
    void name(benchmark::State& state) {     \
        switchTo(state, #name, __VA_ARGS__); \
    }                                        \
    BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(SmokeRun::iterations(200))

SCREEN_SWITCH(toCalibrationDue, Ui::calibrationDueScreen);
SCREEN_SWITCH(toBattery, Ui::batteryScreen);
SCREEN_SWITCH(toDiagnostic, Ui::diagnosticScreen);
SCREEN_SWITCH(toLcd, Ui::lcdScreen);
SCREEN_SWITCH(toInternalScreen, Ui::internalScreen);
SCREEN_SWITCH(toInstrumentSettings, Ui::instrumentSettingsScreen);
SCREEN_SWITCH(toDisplaySettings, Ui::displaySettingsScreen);
SCREEN_SWITCH(toSensorSettings, Ui::sensorSettingsScreen);
SCREEN_SWITCH(toFunctionSettings, Ui::functionSettingsScreen);
SCREEN_SWITCH(toCalibrationOptions, Ui::calibrationOptionsScreen);
SCREEN_SWITCH(toResponseGetReading, Ui::responseGetReadingScreen);
SCREEN_SWITCH(toPcControl, Ui::pcControlScreen);
SCREEN_SWITCH(toMainMenu, Ui::mainMenuScreen, Ui::internalScreen);
BENCHMARK(switchToCalibrationFactor)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(SmokeRun::iterations(200));
BENCHMARK(toLiveBarChart)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(SmokeRun::iterations(200));
BENCHMARK(toLogDisplay)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(SmokeRun::iterations(100));

VELTRIX_BENCHMARK_MAIN();
