// Screen switches through the real machine: the meter's mediator with its screen-state machine,
// the display on its "UI" thread (headless) with the shipped gui.json, the simulated board and
// head. Each iteration times one switch, from the display's request taken by UiManager::poll to
// the display at rest with the new view laid out and painted; between iterations (untimed) the
// meter goes back to the main menu and settles. DisplayBench's mainMenuFullRepaint is the figure
// to compare with. Goal: every switch under 5 ms.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchMeter.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Debug.h"

namespace {

// The switches print their head traffic; the figures are what matters here.
const auto quietDebug = platform::kernel::setDebugSink([](std::wstring_view) {});

using Meter = CommandMeter;

Meter& meter() {
    static Meter instance;
    return instance;
}

// A switch by the display's request for `screen`, from the screen `from`.
void switchTo(benchmark::State& state, int screen, int from = Ui::mainMenuScreen) {
    Meter& m = meter();
    for (auto _ : state) {
        m.request(from);
        m.queue(std::make_unique<FromUiModule::SetScreenRequest>(screen));
        state.SetIterationTime(m.timedPoll());
        m.settle();
    }
    m.request(Ui::mainMenuScreen);
}

// The calibrate-factor screen, by Continue on the calibration options screen (no request makes it).
void switchToCalibrationFactor(benchmark::State& state) {
    Meter& m = meter();
    for (auto _ : state) {
        m.request(Ui::calibrationOptionsScreen);
        m.queue(std::make_unique<FromUiModule::CommandSelected>(m.commandIndex(ScreenKey::SetSensitivityCal)));
        m.settle();
        m.queue(std::make_unique<FromUiModule::CommandSelected>(m.commandIndex(ScreenKey::ChooseFactorCommand)));
        state.SetIterationTime(m.timedPoll());
        m.settle();
    }
    m.request(Ui::mainMenuScreen);
}

}  // namespace

#define SCREEN_SWITCH(name, ...)                                                      \
    void name(benchmark::State& state) { switchTo(state, __VA_ARGS__); }              \
    BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)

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
BENCHMARK(switchToCalibrationFactor)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

BENCHMARK_MAIN();
