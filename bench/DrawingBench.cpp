// Speed of the drawing layer: a full-screen block copy against a plain memcpy of the same bytes,
// text output with a cached font, and the repaint of a typical screen as the display window does it
// (copy of the background surface into a temporary surface, foreground texts, copy to the screen).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/Figures.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Windows.h"

namespace {

// An off-screen bitmap that stays selected in its own memory DC for as long as the object lives,
// so drawing to dc lands in the bitmap.
struct MemorySurface {
    MemorySurface(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bitmap);
    }
    ~MemorySurface() {
        // GDI wants an object out of its DC before it is deleted, hence the order: old bitmap
        // back, then the bitmap, then the DC.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

// A negative height asks for the character height without internal leading, so -13 gives 13
// pixels. The caller owns the font and must delete it after deselecting it.
HFONT makeFont(LONG height) {
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfWeight = FW_BOLD;
    std::wcsncpy(f.lfFaceName, L"Arial", LF_FACESIZE - 1);
    return CreateFontIndirectW(&f);
}

void fullScreenMemcpy(benchmark::State& state) {
    std::vector<std::uint32_t> from(320 * 240, 0x123456), to(320 * 240);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        // Nothing reads the copy, so without these two barriers the compiler could drop the memcpy
        // and the loop would time nothing.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // 320 * 240 * 4 = 307200 bytes a pass, the same count as in both block copies below, so their
    // rates compare directly.
    state.SetBytesProcessed(state.iterations() * 320 * 240 * 4);
}
BENCHMARK(fullScreenMemcpy);

void fullScreenBitBltSrcCopy(benchmark::State& state) {
    MemorySurface from(320, 240), to(320, 240);
    for (auto _ : state) {
        BitBlt(to.dc, 0, 0, 320, 240, from.dc, 0, 0, SRCCOPY);
    }
    state.SetBytesProcessed(state.iterations() * 320 * 240 * 4);
}
BENCHMARK(fullScreenBitBltSrcCopy);

void fullScreenBitBltToScreen(benchmark::State& state) {
    MemorySurface from(320, 240);
    // The DC of the whole screen, fetched once outside the loop so that only the copy is timed.
    HDC screen = GetDC(nullptr);
    for (auto _ : state) {
        BitBlt(screen, 0, 0, 320, 240, from.dc, 0, 0, SRCCOPY);
    }
    ReleaseDC(nullptr, screen);
    state.SetBytesProcessed(state.iterations() * 320 * 240 * 4);
}
BENCHMARK(fullScreenBitBltToScreen);

void textOutput(benchmark::State& state) {
    MemorySurface surface(320, 240);
    HFONT font = makeFont(-13);
    SelectObject(surface.dc, font);
    const std::wstring line = L"Power 12.34 mW  Energy 5.678 mJ";
    for (auto _ : state) {
        ExtTextOutW(surface.dc, 4, 100, 0, nullptr, line.c_str(), static_cast<UINT>(line.size()), nullptr);
    }
    // The stock font takes the place of ours, which must not be selected any more when it is
    // deleted.
    SelectObject(surface.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    // The line has 31 characters, spaces included, so 1000 passes count 31000, which kIsRate
    // divides by the elapsed time.
    state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(state.iterations() * line.size()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(textOutput);

void fontCreateAndMeasure(benchmark::State& state) {
    MemorySurface surface(4, 4);
    LONG height = -10;
    for (auto _ : state) {
        HFONT font = makeFont(height);
        HGDIOBJ old = SelectObject(surface.dc, font);
        SIZE size;
        GetTextExtentPoint32W(surface.dc, L"-88.888", 7, &size);
        benchmark::DoNotOptimize(size);
        SelectObject(surface.dc, old);
        DeleteObject(font);
        // Heights run -10, -47, -84 down to -1009 and then start again, so 28 different fonts are
        // requested before one repeats.
        height = height <= -1000 ? -10 : height - 37;
    }
}
BENCHMARK(fontCreateAndMeasure);

// What a WM_PAINT of a whole-screen view costs: the background copy, a reading in a large font, a
// few captions and two lines, and the copy to the screen.
LRESULT typicalScreen(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window procedure gets its surface and fonts through these globals. typicalFullScreenRepaint
// sets them before it creates the window, and they point to objects that live only while it runs.
MemorySurface* g_background = nullptr;
HFONT g_large = nullptr;
HFONT g_small = nullptr;

LRESULT typicalScreen(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT ps;
    // BeginPaint also marks the window as painted. Without it WM_PAINT would come back for ever
    // and the caller's message loop would not end.
    HDC dc = BeginPaint(window, &ps);
    RECT box;
    GetClipBox(dc, &box);
    MemorySurface temporary(box.right - box.left, box.bottom - box.top);
    // The surface is only as large as the clip box, and the shifted origin lets all drawing below
    // keep window coordinates. For a box from (100,50) to (200,90) the surface is 100 by 40, and
    // window point (100,50) falls on its pixel (0,0).
    SetViewportOrgEx(temporary.dc, -box.left, -box.top, nullptr);
    BitBlt(temporary.dc, box.left, box.top, box.right - box.left, box.bottom - box.top, g_background->dc, box.left,
           box.top, SRCCOPY);
    SetBkMode(temporary.dc, TRANSPARENT);
    SelectObject(temporary.dc, g_large);
    // Right-aligned at 250, the number ends there whatever its width, and the unit starts at 252
    // on the same baseline, 140.
    SetTextAlign(temporary.dc, TA_BASELINE | TA_RIGHT);
    ExtTextOutW(temporary.dc, 250, 140, 0, nullptr, L"12.34", 5, nullptr);
    SelectObject(temporary.dc, g_small);
    SetTextAlign(temporary.dc, TA_BASELINE | TA_LEFT);
    ExtTextOutW(temporary.dc, 252, 140, 0, nullptr, L"mW", 2, nullptr);
    for (int i = 0; i < 4; ++i) ExtTextOutW(temporary.dc, 10 + 80 * i, 235, 0, nullptr, L"Menu", 4, nullptr);
    MoveToEx(temporary.dc, 0, 200, nullptr);
    // LineTo leaves out its end point, so 320 draws up to column 319, the last one.
    LineTo(temporary.dc, 320, 200);
    SelectObject(temporary.dc, GetStockObject(SYSTEM_FONT));
    BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, temporary.dc, box.left, box.top, SRCCOPY);
    EndPaint(window, &ps);
    return 0;
}

void typicalFullScreenRepaint(benchmark::State& state) {
    MemorySurface background(320, 240);
    g_background = &background;
    g_large = makeFont(-60);
    g_small = makeFont(-20);
    WNDCLASSW wc{};
    wc.lpfnWndProc = typicalScreen;
    wc.lpszClassName = L"typicalScreen";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"typicalScreen", L"Veltrix", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240,
                                  nullptr, nullptr, nullptr, nullptr);
    MSG m;
    for (auto _ : state) {
        // Marks the whole window for painting. FALSE skips erasing the background, which the paint
        // covers anyway.
        InvalidateRect(window, nullptr, FALSE);
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    // The window goes first, because its paint handler uses the fonts and the background surface
    // released after it.
    DestroyWindow(window);
    DeleteObject(g_large);
    DeleteObject(g_small);
}
BENCHMARK(typicalFullScreenRepaint)->Unit(benchmark::kMicrosecond);

// Runs while the program's globals are initialised, so the figures are declared before the
// benchmarks start. The names given to wallTime must match the functions passed to BENCHMARK
// above.
const bool declared = [] {
    auto& figures = Figures::instance();
    figures.ratio("full-screen BitBlt / memcpy", RunValue::wallTime("fullScreenBitBltSrcCopy", "us"),
                  RunValue::wallTime("fullScreenMemcpy", "us"), "memcpy of 300 KB", Figures::Goal::most(2));
    figures.median("typical full-screen repaint", RunValue::wallTime("typicalFullScreenRepaint", "us"), {},
                   Figures::Goal::most(500));
    return true;
}();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
