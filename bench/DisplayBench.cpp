// Speed of the display with the document the program ships: a full repaint of its busiest view
// (the main menu: both layouts, background and foreground, pumped until no paint is left), the
// time from a key sent through SendInput to the changed pixels on the screen through the real
// "UI" thread (median and 99th percentile), and, for the record, a new screen to its pixels.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/Figures.h"
#include "bench/SmokeRun.h"
#include "board/BoardState.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/StringManager.h"
#include "meter/resources/ProgramResources.h"
#include "meter/ui/JsonReader.h"
#include "meter/ui/ScreenNames.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptDocument.h"
#include "meter/ui/ToUiModule.h"
#include "meter/ui/Window.h"
#include "meter/ui/layout/ScriptLayout.h"
#include "meter/ui/module/ScriptDocumentFile.h"
#include "meter/ui/module/UiModule.h"
#include "meter/ui/tests/ScriptTestSupport.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Modules.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"
#include "testsupport/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program's surroundings: a board, its parameters and resources, and the shipped gui.json in
// the program's folder.
class Instrument {
public:
    Instrument() {
        registerProgramResources();
        ParameterStore::registerParameters();
        StringManager::init(GetModuleHandleW(nullptr));
    }

private:
    testsupport::TempDir m_dir;
    board::BoardState m_board{m_dir.path()};
    platform::files::ProgramFolderScope m_folder{VELTRIX_RESOURCES_DIR, L"\\Veltrix"};
};

void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

// The main menu's two layouts in their windows, on this thread; each iteration repaints both
// whole, background into the windows' surfaces and foreground onto the screen.
void mainMenuFullRepaint(benchmark::State& state) {
    Instrument instrument;
    const std::vector<char> text = Ui::readScriptDocumentFile();
    Json::Reader reader(text.data(), text.data() + text.size());
    const Ui::ScriptDocument document(reader);
    scripttest::RecordingUiServices services;
    Ui::ScriptContext context(&services);
    const Ui::ScriptRef root(document);
    for (const auto& set : {L"Startup", L"ColorScheme 0"}) {
        context.applyResourceSet(root[L"Resources"][L"Sets"][set]);
    }
    const Ui::ScriptRef view = root[L"Views"][L"MainMenu"];
    SIZE panelSize{320, 0};
    Ui::ScriptLayout panel(view, view[L"MenuPanelLayout"], &context, panelSize);
    SIZE viewSize{320, 240 - panelSize.cy};
    Ui::ScriptLayout layout(view, view[L"Layout"], &context, viewSize);
    Ui::Window panelWindow(0, 240 - panelSize.cy, 320, 240);
    Ui::Window viewWindow(0, 0, 320, 240 - panelSize.cy);
    panelWindow.setLayout(&panel);
    viewWindow.setLayout(&layout);
    pump();
    for (auto _ : state) {
        layout.invalidateAll(RECT{0, 0, 320, 240 - panelSize.cy});
        panel.invalidateAll(RECT{0, 0, 320, panelSize.cy});
        pump();
    }
    viewWindow.setLayout(nullptr);
    panelWindow.setLayout(nullptr);
}
BENCHMARK(mainMenuFullRepaint)->Unit(benchmark::kMicrosecond);

// The display module on its thread, showing the main menu.
class Display {
public:
    Display() {
        show(Ui::mainMenuScreen);
        findBar();
    }

    void show(int screen) {
        auto message = std::make_unique<ToUiModule::SetScreen>(screen);
        message->sequence = ++m_sequence;
        m_module.sendMessage(std::move(message));
        m_module.waitUntilIdle();
    }

    void press(WORD key) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        SendInput(1, &input, sizeof input);
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(1, &input, sizeof input);
    }

    // Until the screen shows the bar on the row (0 or 1).
    void waitForBarOn(int row) {
        for (;;) {
            const std::uint64_t seen = platform::user::Screen::instance().changeCount();
            if (barRow() == row) {
                return;
            }
            while (platform::user::Screen::instance().changeCount() == seen) {
                std::this_thread::yield();  // the display thread needs the processor more
            }
        }
    }

    UiModule& module() { return m_module; }

private:
    // The selection bar of row 0: the leftmost column with a run of 18 black pixels; the probe
    // lies inside it, left of the caption.
    void findBar() {
        const std::vector<std::uint32_t> shown = platform::user::Screen::instance().pixels();
        const auto black = [&](int x, int y) { return shown[static_cast<std::size_t>(y * 320 + x)] == 0; };
        for (int x = 0; x < 320; ++x) {
            for (int y = 40; y < 200; ++y) {
                int run = 0;
                while (run < 18 && black(x, y + run)) {
                    ++run;
                }
                if (run == 18 && black(x + 3, y + 9)) {
                    m_barX = x + 3;
                    m_row0Y = y + 9;
                    return;
                }
            }
        }
    }

    int barRow() const {
        const std::vector<std::uint32_t> shown = platform::user::Screen::instance().pixels();
        const auto at = [&](int y) { return shown[static_cast<std::size_t>(y * 320 + m_barX)]; };
        return at(m_row0Y) == 0 ? 0 : at(m_row0Y + 21) == 0 ? 1 : -1;
    }

    Instrument m_instrument;
    UiModule m_module;
    std::uint32_t m_sequence = 0;
    int m_row0Y = 0;
    int m_barX = 0;
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Down and Up in turn: from SendInput to the moved bar on the screen.
void keyToPixels(benchmark::State& state) {
    Display display;
    std::vector<double> latencies;
    int row = 0;
    for (auto _ : state) {
        display.module().waitUntilIdle();
        const auto start = Clock::now();
        display.press(row == 0 ? VK_DOWN : VK_UP);
        row = 1 - row;
        display.waitForBarOn(row);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        latencies.push_back(elapsed.count() * 1e6);
    }
    state.counters["median_us"] = percentile(latencies, 0.5);
    state.counters["p99_us"] = percentile(latencies, 0.99);
}
BENCHMARK(keyToPixels)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(SmokeRun::iterations(2000));

// A new main menu screen, from the request to the display at rest with it painted.
void setScreenToPixels(benchmark::State& state) {
    Display display;
    for (auto _ : state) {
        const auto start = Clock::now();
        display.show(Ui::mainMenuScreen);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(setScreenToPixels)->UseManualTime()->Unit(benchmark::kMicrosecond);

const bool declared = [] {
    auto& figures = Figures::instance();
    figures.median("main menu full repaint", RunValue::wallTime("mainMenuFullRepaint", "us"), {},
                   Figures::Goal::most(5000));
    figures.median("key to pixels, median", RunValue::counter("keyToPixels", "median_us", "us"),
                   {"SendInput to the moved bar"}, Figures::Goal::most(1000));
    figures.median("key to pixels, p99", RunValue::counter("keyToPixels", "p99_us", "us"), {},
                   Figures::Goal::most(3000));
    return true;
}();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
