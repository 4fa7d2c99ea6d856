// The log file viewer on a log of 100 000 data rows in the writer's layout: opening it to the
// texts of its first page, counting its readings (in one walk, and the longest slice of the count
// as the viewer takes it, a slice per turn of the main loop), the last page (the whole file is
// walked once), and skipping forward;
// then through the real machine and display (headless, the shipped gui.json): from the log files
// screen's Open to the viewer's first page painted (goal under 5 ms), and a selection on the
// log files screen to its details painted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchMeter.h"
#include "bench/BenchSupport.h"
#include "bench/Figures.h"
#include "bench/SmokeRun.h"
#include "meter/screens/log/LogFilePages.h"
#include "meter/screens/log/LogReadingCount.h"
#include "meter/screens/log/LogRowTally.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/log/UiManagerLogFileViewerScreenState.h"
#include "meter/ui/ScreenNames.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Debug.h"

namespace {

constexpr int dataRows = 100000;

std::string logText() {
    std::string text =
        ";PC Software:Veltrix 1.41\r\n"
        ";Logged:05/03/2013 at 14:07:09\r\n"
        ";Settings:Measuring:Power\r\n"
        "\r\n"
        ";Statistics:\r\n"
        ";Min:1.000mW              \r\n"
        ";Total:100000             \r\n"
        ";--------------------\r\n"
        "\r\n"
        "    Timestamp    \t Channel A \t\r\n";
    char line[80];
    for (int n = 1; n <= dataRows; ++n) {
        std::snprintf(line, sizeof line, "%17.6f\t %.3e \t\r\n", n * 0.25, n * 1e-6);
        text += line;
    }
    return text;
}

// The log on a mounted disk for the whole run.
class LogOnDisk {
public:
    LogOnDisk() : m_disk(L"\\Removable Disk", m_dir.path()) {
        std::filesystem::create_directories(m_dir.path() / "Log Files");
        std::ofstream(m_dir.path() / "Log Files" / "123456_01.txt", std::ios::binary) << logText();
    }
    static std::wstring path() { return L"\\Removable Disk\\Log Files\\123456_01.txt"; }

private:
    BenchFolder m_dir;
    platform::files::MountScope m_disk;
};

LogOnDisk& disk() {
    static LogOnDisk log;
    return log;
}

void OpenToFirstPage(benchmark::State& state) {
    disk();
    for (auto _ : state) {
        LogFilePages pages(LogOnDisk::path());
        LogFilePages::Page page = pages.fillPage();
        if (page.rows != LogFilePages::rowsPerPage) state.SkipWithError("no first page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(OpenToFirstPage)->Unit(benchmark::kMillisecond);

void CountReadings(benchmark::State& state) {
    disk();
    for (auto _ : state) {
        if (LogRowTally::countReadings(LogOnDisk::path()) != dataRows) state.SkipWithError("miscounted");
    }
}
BENCHMARK(CountReadings)->Unit(benchmark::kMillisecond);

void LastPage(benchmark::State& state) {
    disk();
    for (auto _ : state) {
        LogFilePages pages(LogOnDisk::path());
        pages.fillPage();
        const auto page = pages.lastPage();
        if (!page || page->last != dataRows) state.SkipWithError("not the last page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(LastPage)->Unit(benchmark::kMillisecond);

void SkipForwardTenPages(benchmark::State& state) {
    disk();
    for (auto _ : state) {
        LogFilePages pages(LogOnDisk::path());
        pages.fillPage();
        const auto page = pages.skipForward(10);
        if (!page) state.SkipWithError("did not move");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(SkipForwardTenPages)->Unit(benchmark::kMillisecond);

// The viewer counts its total a slice per turn of the main loop: the longest slice is the longest
// turn the count takes from keys, head replies and host commands.
void LongestCountSlice(benchmark::State& state) {
    disk();
    using Clock = LogReadingCount::Clock;
    for (auto _ : state) {
        LogReadingCount count(LogOnDisk::path());
        Clock::duration longest{};
        for (bool done = false; !done;) {
            const Clock::time_point start = Clock::now();
            done = count.advance(start + UiManagerLogFileViewerScreenState::countSliceTime);
            longest = std::max(longest, Clock::now() - start);
        }
        if (count.readings() != dataRows) state.SkipWithError("miscounted");
        state.SetIterationTime(std::chrono::duration<double>(longest).count());
    }
}
BENCHMARK(LongestCountSlice)->UseManualTime()->Unit(benchmark::kMillisecond);

// The meter showing the log files screen with the log selected.
CommandMeter& meterOnLogFiles() {
    static const auto quiet = platform::kernel::setDebugSink([](std::wstring_view) {});
    disk();
    static CommandMeter meter;
    meter.request(Ui::logFilesScreen);
    return meter;
}

// The log files screen's Open, from the machine taking the command to the display at rest with the
// viewer's first page painted.
void OpenToFirstPagePixels(benchmark::State& state) {
    CommandMeter& meter = meterOnLogFiles();
    for (auto _ : state) {
        meter.request(Ui::logFilesScreen);
        meter.queue(std::make_unique<FromUiModule::CommandSelected>(meter.commandIndex(ScreenKey::OpenFile)));
        state.SetIterationTime(meter.timedPoll());
        if (dynamic_cast<UiManagerLogFileViewerScreenState*>(meter.ui().currentState()) == nullptr) {
            state.SkipWithError("the viewer did not open");
        }
        meter.settle();
    }
}
BENCHMARK(OpenToFirstPagePixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(SmokeRun::iterations(50));

// A selection on the log files screen, as the list reports it, to the display at rest with the
// file's details (read from its summary) painted.
void SelectFileToDetailsPixels(benchmark::State& state) {
    CommandMeter& meter = meterOnLogFiles();
    const void* selection = meter.identity(ScreenKey::SelectedFileIndex);
    if (selection == nullptr) {
        state.SkipWithError("the log files screen has no selection");
        return;
    }
    for (auto _ : state) {
        meter.queue(std::make_unique<FromUiModule::ScreenParamChanged>(Ui::ScreenParamValue(0.0), selection));
        state.SetIterationTime(meter.timedPoll());
        meter.settle();
    }
}
BENCHMARK(SelectFileToDetailsPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(SmokeRun::iterations(50));

const bool declared = [] {
    auto& figures = Figures::instance();
    figures.median("Open to the first page painted", RunValue::wallTime("OpenToFirstPagePixels"),
                   {"its texts alone", RunValue::wallTime("OpenToFirstPage")}, Figures::Goal::most(5));
    figures.median("selection to its details painted", RunValue::wallTime("SelectFileToDetailsPixels"),
                   {}, Figures::Goal::most(5));
    figures.median("last page of 100 000 rows", RunValue::wallTime("LastPage"), {"the whole file walked once"});
    figures.median("readings of 100 000 rows counted", RunValue::wallTime("CountReadings"),
                   {"the viewer's total, which follows its first page"});
    figures.median("longest turn of the main loop the count takes", RunValue::wallTime("LongestCountSlice"),
                   {"a slice per turn of the loop"}, Figures::Goal::most(20));
    return true;
}();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
