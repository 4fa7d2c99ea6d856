// Speed of the display elements: each case changes what a screen changes and lets the window
// repaint on the headless screen, as the display thread does (the background layer into the
// window's surface where it is pending, then the foreground pass and the copy to the screen).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/Figures.h"
#include "meter/core/CTimeStamp.h"
#include "meter/resources/ProgramResources.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/Window.h"
#include "meter/ui/layout/ScriptLayout.h"
#include "meter/ui/tests/ScriptTestSupport.h"
#include "platform/user/Windows.h"

namespace {

// One layout of the given entries in a window over the whole screen.
class Display {
public:
    // Splices the entries into a one-view document as the layout of view V and binds them to this
    // object's own context. The closing paint() handles what the set-up queued, so a case's timed
    // loop does not begin with it.
    explicit Display(const std::string& entries)
        : m_document(R"({"Views": {"V": {"Layout": )" + entries + "}}}") {
        registerProgramResources();
        const Ui::ScriptRef view = m_document[L"Views"][L"V"];
        SIZE size{320, 240};
        m_layout = std::make_unique<Ui::ScriptLayout>(view, view[L"Layout"], &m_context, size);
        m_window.setLayout(m_layout.get());
        paint();
    }
    // The window got a bare pointer while m_layout keeps ownership, so the layout is detached
    // here, before either of them is destroyed.
    ~Display() { m_window.setLayout(nullptr); }

    Ui::ScriptContext& context() { return m_context; }
    Ui::ScriptLayout& layout() { return *m_layout; }
    // Drains the thread's queue until nothing waits, so that all messages a change has queued are
    // handled, and timed, within the pass that made it.
    void paint() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    // Sets a value and its time as one reading: the guard covers both assignments and ends on
    // return. The names must be those the layout's entries bind to.
    void reading(const wchar_t* value, const wchar_t* time, double v, std::int64_t microseconds) {
        Ui::ScriptContext::FreezeGuard freeze(m_context);
        m_context.setProperty(value, v);
        m_context.setProperty(time, CTimeStamp(microseconds));
    }

private:
    // The order of the members matters. The context takes the address of the services, and the
    // layout that of the context. Destruction runs backwards, so the window goes first and the
    // document, which the layout was built from, goes last.
    scripttest::TestDocument m_document;
    scripttest::RecordingUiServices m_services;
    Ui::ScriptContext m_context{&m_services};
    std::unique_ptr<Ui::ScriptLayout> m_layout;
    Ui::Window m_window{0, 0, 320, 240};
};

// Each pass moves the scale's maximum between 100 and `other` and repaints.
void alternateScale(benchmark::State& state, Display& display, double other) {
    // Starting from 100 makes the first pass switch to `other`: with 120 the passes set 120, 100,
    // 120 and so on. Each pass thus changes the property, as long as `other` is not 100 itself.
    double max = 100;
    for (auto _ : state) {
        max = max == 100 ? other : 100;
        display.context().setProperty(L"Max", max);
        display.paint();
    }
}

// The names after 'Bind are the context properties that the cases set as L"Max", L"V" and L"T", so
// a rename has to be made in both places.
const char* const lineGraph = R"([{"Name": "G", "Type": "LineGraph", "ScaleMax": {"'Bind": "Max"},
    "Value": {"'Bind": "V"}, "TimeStamp": {"'Bind": "T"}, "HGridLines": [25, 50, 75]}])";

// 100 points of one sweep; every point 100 ms apart.
void fillLineGraph(Display& display) {
    display.context().setProperty(L"Max", 100.0);
    // The values stay between 10 and 90, below both maxima used (100 and 120). The times run from
    // 1 s to 10.9 s.
    for (int i = 0; i < 100; ++i)
        display.reading(L"V", L"T", 50 + 40 * std::sin(i * 0.2), 1000000 + i * 100000);
    display.paint();
}

// The fill leaves the maximum at 100, which is where alternateScale() starts from, so the first
// timed pass is already a real change.
void lineGraphScaleChangeWith100Points(benchmark::State& state) {
    Display display(lineGraph);
    fillLineGraph(display);
    alternateScale(state, display, 120);
}
BENCHMARK(lineGraphScaleChangeWith100Points)->Unit(benchmark::kMicrosecond);

void lineGraphNewPoint(benchmark::State& state) {
    Display display(lineGraph);
    fillLineGraph(display);
    // The fill ended at 10.9 s and the first pass adds 100 ms to this, giving 11.1 s, so time
    // keeps rising from the filled points to the timed ones.
    std::int64_t t = 11000000;
    for (auto _ : state) {
        t += 100000;
        // The sine takes t in seconds. A step of 0.1 s moves the value by at most 40 * 0.1 = 4, so
        // each new point lies near the one before it.
        display.reading(L"V", L"T", 50 + 40 * std::sin(t * 1e-6), t);
        display.paint();
    }
    // With kIsRate the library divides the number of passes by the measured time, and one pass
    // adds one point.
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(lineGraphNewPoint)->Unit(benchmark::kMicrosecond);

void pulseChartFullAndRotated(benchmark::State& state) {
    Display display(
        R"([{"Name": "P", "Type": "PulseChart", "ScaleMax": 100, "Value": {"'Bind": "V"},
        "TimeStamp": {"'Bind": "T"}}])");
    std::int64_t t = 1000000;
    // 37 and 100 have no common factor, so the 57 heights all differ: 0, 37, 74, 11 and so on. The
    // time advances inside the call, which puts the first pulse at 1001000.
    for (int i = 0; i < 57; ++i)
        display.reading(L"V", L"T", (i * 37) % 100, t += 1000);
    for (auto _ : state) {
        t += 1000;
        // The height climbs by 1 per pass and wraps from 99 to 0. The preload leaves t at 1057000,
        // so the first timed pulse has 1058 % 100 = 58.
        display.reading(L"V", L"T", static_cast<double>(t / 1000 % 100), t);
        display.paint();
    }
    state.counters["pulses/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(pulseChartFullAndRotated)->Unit(benchmark::kMicrosecond);

// Shared by the two needle cases, each setting only the properties it is about: Labels and Max for
// the background, Max, Persist and V for the foreground.
const char* const needle =
    R"([{"Name": "N", "Type": "Needle", "ScaleMax": {"'Bind": "Max"}, "Value": {"'Bind": "V"},
    "NeedleFormatter": {"'Bind": "Labels"}, "ShowPersistence": {"'Bind": "Persist"}, "VAlign": "Top"}])";

void needleBackground(benchmark::State& state) {
    Display display(needle);
    // The type is named because a lambda has a type of its own and must be converted to the
    // formatter. int(v) cuts the fraction off, so 66.7 is labelled 66.
    display.context().setProperty<Ui::NumberFormatter>(
        L"Labels", [](double v) { return std::to_wstring(int(v)); });
    alternateScale(state, display, 200);
}
BENCHMARK(needleBackground)->Unit(benchmark::kMicrosecond);

void needleForegroundWithTrace(benchmark::State& state) {
    Display display(needle);
    display.context().setProperty(L"Max", 100.0);
    display.context().setProperty(L"Persist", true);
    double value = 0;
    for (auto _ : state) {
        // Runs 1, 2, up to 100, then 0 and up again, so the needle gets a new value on every pass.
        value = value >= 100 ? 0 : value + 1;
        display.context().setProperty(L"V", value);
        display.paint();
    }
}
BENCHMARK(needleForegroundWithTrace)->Unit(benchmark::kMicrosecond);

void barchartBothLayers(benchmark::State& state) {
    // Only the maximum is bound. The level stays at 40 while its share of a scale from 0 goes
    // between 40/100 and 40/120.
    Display display(R"([{"Name": "B", "Type": "Barchart", "ScaleMax": {"'Bind": "Max"}, "Value": 40,
        "ScaleMinText": "0", "ScaleMaxText": "100 mW", "LevelColors": [], "VAlign": "Top"}])");
    alternateScale(state, display, 120);
}
BENCHMARK(barchartBothLayers)->Unit(benchmark::kMicrosecond);

// A plot's foreground after 100 readings, and with each new one.
void plotForeground(benchmark::State& state, const char* type) {
    // The type name is pasted into the entry, so both plots are measured with the same scales,
    // labels and bindings.
    Display display(std::string(R"([{"Name": "P", "Type": ")") + type +
                    R"(", "ScaleXMin": -1, "ScaleXMax": 1,
        "ScaleYMin": -1, "ScaleYMax": 1, "ScaleXMinLabel": "-1", "ScaleXMaxLabel": "1 mm", "ScaleYMinLabel": "-1",
        "ScaleYMaxLabel": "1", "ReadingX": {"'Bind": "X"}, "ReadingY": {"'Bind": "Y"}}])");
    int i = 0;
    // The counter is captured by reference, so the timed passes carry on from reading 100. The two
    // angular steps differ, so the path is no plain circle: it closes after about 628 readings, 10
    // turns of X and 13 of Y, and stays within 0.8 of the centre.
    auto next = [&] {
        Ui::ScriptContext::FreezeGuard freeze(display.context());
        display.context().setProperty(L"X", 0.8 * std::cos(i * 0.1));
        display.context().setProperty(L"Y", 0.8 * std::sin(i * 0.13));
        ++i;
    };
    for (int k = 0; k < 100; ++k)
        next();
    display.paint();
    for (auto _ : state) {
        next();
        display.paint();
    }
}
// The second argument becomes part of the run's name, plotForeground/position, and the third is
// passed on as `type`.
BENCHMARK_CAPTURE(plotForeground, position, "Position")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plotForeground, stability, "Stability")->Unit(benchmark::kMicrosecond);

void menuRebuild(benchmark::State& state) {
    Display display(R"([{"Name": "M", "Type": "Menu", "SelectedIndex": {"'Bind": "S"}, "Commands": [
        {"Caption": "Wavelength", "IsSubMenu": true, "Function": "SetView", "ViewName": "Wavelength"}, {"Caption": "Range", "Function": "SetView", "ViewName": "Range"}, {"Caption": "Averaging", "Function": "SetView", "ViewName": "Averaging"},
        {"Caption": "Zero offset", "Function": "SetView", "ViewName": "Zero offset"}, {"Caption": "Trigger level", "Function": "SetView", "ViewName": "Trigger level"}, {"Caption": "Backlight", "Function": "SetView", "ViewName": "Backlight"},
        {"Caption": "Language", "IsSubMenu": true, "Function": "SetView", "ViewName": "Language"}, {"Caption": "Date and time", "Function": "SetView", "ViewName": "Date and time"}]}])");
    double selected = 0;
    for (auto _ : state) {
        // The menu has eight commands, so the index goes 1 to 7, back to 0 and round again, and
        // the selection moves on every pass.
        selected = selected >= 7 ? 0 : selected + 1;
        display.context().setProperty(L"S", selected);
        display.paint();
    }
}
BENCHMARK(menuRebuild)->Unit(benchmark::kMicrosecond);

void settingsTablePaint(benchmark::State& state) {
    Display display(R"([{"Name": "S", "Type": "Settings", "Panes": [
        {"Columns": [{"Settings": [{"Name": "Wavelength", "Value": {"'Bind": "W"}}, {"Name": "Range", "Value": "Auto"},
                                   {"Name": "Offset", "Value": "Off", "IsEnabled": false}]},
                     {"Settings": [{"Name": "Averaging", "Value": "3 s"}, {"Name": "Trigger", "Value": "5 %"}]}]},
        {"Settings": [{"Value": "Reset all settings"}, {"Name": "Language", "Value": "English"}]}],
        "VAlign": "Top"}])");
    int i = 0;
    for (auto _ : state) {
        // Only this one cell is bound, and its text alternates: "532 nm" on the first pass, "1064
        // nm" on the second. The other cells keep their literal texts.
        display.context().setProperty<Ui::UiString>(L"W", (i++ & 1) ? L"1064 nm" : L"532 nm");
        display.paint();
    }
}
BENCHMARK(settingsTablePaint)->Unit(benchmark::kMicrosecond);

// The initializer runs before main(), so the figures are declared before any run. The strings
// given to wallTime() must match the names of the registered benchmarks. The limit of 500 is
// compared with the median in "us".
const bool declared = [] {
    auto& figures = Figures::instance();
    figures.median("line graph: a new point", RunValue::wallTime("lineGraphNewPoint", "us"), {},
                   Figures::Goal::most(500));
    figures.median("pulse chart, full and rotated", RunValue::wallTime("pulseChartFullAndRotated", "us"), {},
                   Figures::Goal::most(500));
    figures.median("settings table paint", RunValue::wallTime("settingsTablePaint", "us"), {},
                   Figures::Goal::most(500));
    return true;
}();

}  // namespace

// Must stay outside the unnamed namespace, because it expands to main().
VELTRIX_BENCHMARK_MAIN();
