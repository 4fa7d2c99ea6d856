// The display picture for the host: the run-length compression of one frame alone (a uniform
// screen, the best case, and one whose every pixel differs, the worst), and a whole capture
// (copying the screen into a bitmap file, then compressing it).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/Figures.h"
#include "meter/hostlink/PictureRuns.h"
#include "meter/hostlink/ScreenCapture.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Debug.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"

namespace {

// Each capture prints its sizes; the figures are what matters here.
const auto quietDebug = platform::kernel::setDebugSink([](std::wstring_view) {});

constexpr std::size_t header = 54;
constexpr std::size_t pixelBytes = 320 * 240 * 3;

std::vector<std::uint8_t> frame(bool everyPixelDiffers) {
    std::vector<std::uint8_t> file(header + pixelBytes, 0);
    if (everyPixelDiffers) {
        for (std::size_t i = 0; i < pixelBytes / 3; ++i) {
            file[header + 3 * i] = static_cast<std::uint8_t>(i);
            file[header + 3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
            file[header + 3 * i + 2] = static_cast<std::uint8_t>(i >> 16);
        }
    }
    return file;
}

void compressFrame(benchmark::State& state) {
    const auto file = frame(state.range(0) != 0);
    std::vector<std::uint8_t> out;
    out.reserve(file.size() * 4 / 3 + header);
    for (auto _ : state) {
        out.clear();
        PictureRuns::compress(file, header, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["compressedBytes"] = static_cast<double>(out.size());
}
BENCHMARK(compressFrame)
    ->ArgName("everyPixelDiffers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void captureScreen(benchmark::State& state) {
    platform::user::Screen::instance().clear();
    if (state.range(0) != 0) {
        HDC screen = GetDC(nullptr);
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x)
                SetPixel(screen, x, y, RGB(x & 0xFF, y, (x + y) & 0xFF));  // neighbours differ
        }
        ReleaseDC(nullptr, screen);
    }
    for (auto _ : state) {
        ScreenCapture capture;
        benchmark::DoNotOptimize(capture.compressedSize());
    }
}
BENCHMARK(captureScreen)
    ->ArgName("everyPixelDiffers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

const bool declared = [] {
    auto& figures = Figures::instance();
    figures.median("capture, every pixel differs", RunValue::wallTime("captureScreen/everyPixelDiffers:1"),
                   {"uniform screen", RunValue::wallTime("captureScreen/everyPixelDiffers:0")},
                   Figures::Goal::most(3));
    return true;
}();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
