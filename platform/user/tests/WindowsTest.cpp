/*
 * Checks windows from creation to pixels: geometry, painting, stacking, waking for paint, keyboard
 * input, and the screen copied, saved as PNG or captured on a signal. The window tests give each
 * window a Painter or none, pump the thread's messages, then compare recorded paint boxes,
 * messages or pixels. They share one Screen of 320 by 240, which the Windows fixture clears before
 * each test; the snapshot tests at the end run without that fixture.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/gdi/PngFile.h"
#include "platform/kernel/Kernel.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"
#include "testsupport/TempDir.h"

namespace {

using platform::user::Screen;

constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF blue = RGB(0, 0, 255);

// A window that paints its client area in one colour and records each paint box.
struct Painter {
    COLORREF colour;
    std::vector<RECT> paints;
    RECT clipBox{};
};

// The Painter comes in as the last argument of CreateWindowExW and is kept in the window's user
// data from WM_CREATE on. Without one, WM_PAINT goes to DefWindowProcW, which validates the window
// and draws nothing.
LRESULT CALLBACK_painter(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    auto* painter = reinterpret_cast<Painter*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_PAINT && painter) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        painter->paints.push_back(ps.rcPaint);
        GetClipBox(dc, &painter->clipBox);
        HBRUSH brush = CreateSolidBrush(painter->colour);
        // Covers the whole screen and not just rcPaint, so the pixels left alone show the clipping
        // at work.
        RECT all{0, 0, 320, 240};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class Windows : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = CALLBACK_painter;
        wc.lpszClassName = L"painter";
        // Fails from the second test in a process on, as the class stays registered, so the result
        // is not checked.
        RegisterClassW(&wc);
        Screen::instance().clear();
        pump();
    }
    // Destroys the windows before it pumps: the Painters are locals of the test body and already
    // gone, so a WM_PAINT dispatched to a living window would use a dangling pointer.
    void TearDown() override {
        for (HWND w : m_windows) DestroyWindow(w);
        pump();
    }
    // The right and bottom edges of r are exclusive: {10, 20, 110, 70} makes a window of 100 by
    // 50. A popup without a frame has a client area as large as itself.
    HWND create(RECT r, Painter* painter) {
        HWND w = CreateWindowExW(WS_EX_TOPMOST, L"painter", L"Veltrix", WS_POPUP | WS_VISIBLE, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, painter);
        m_windows.push_back(w);
        return w;
    }
    void destroy(HWND w) {
        DestroyWindow(w);
        // Taken off the list so that TearDown does not destroy it a second time.
        std::erase(m_windows, w);
    }
    // Dispatches every message of the thread; returns the messages seen.
    static std::vector<UINT> pump() {
        std::vector<UINT> seen;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            seen.push_back(m.message);
            DispatchMessageW(&m);
        }
        return seen;
    }
    static COLORREF screenAt(int x, int y) {
        HDC dc = GetDC(nullptr);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(nullptr, dc);
        return c;
    }

private:
    std::vector<HWND> m_windows;
};

TEST_F(Windows, RegisteringAClassTwiceFailsWithClassAlreadyExists) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CALLBACK_painter;
    wc.lpszClassName = L"painter";
    SetLastError(0);
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

TEST_F(Windows, CreationPassesTheParameterAndGeometry) {
    Painter painter{red, {}, {}};
    HWND w = create({10, 20, 110, 70}, &painter);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(reinterpret_cast<Painter*>(GetWindowLongPtrW(w, GWL_USERDATA)), &painter);
    RECT client;
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client, (RECT{0, 0, 100, 50}));
    POINT p{5, 5};
    ASSERT_TRUE(ClientToScreen(w, &p));
    EXPECT_EQ(p, (POINT{15, 25}));
}

TEST_F(Windows, PaintComesWhenNothingElseWaitsAndOnlyOnceForMergedInvalidations) {
    Painter painter{red, {}, {}};
    HWND w = create({0, 0, 100, 100}, &painter);
    // Lets the paint due from creation pass, so that only the two invalidations below count.
    pump();
    painter.paints.clear();
    Screen::instance().clear();
    RECT a{0, 0, 10, 10};
    RECT b{20, 20, 30, 30};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    PostMessageW(w, WM_USER, 0, 0);
    // The two areas merge into one update with the bounding box {0, 0, 30, 30}. WM_USER, posted
    // after both, still comes first.
    EXPECT_EQ(pump(), (std::vector<UINT>{WM_USER, WM_PAINT}));
    ASSERT_EQ(painter.paints.size(), 1u);
    EXPECT_EQ(painter.paints[0], (RECT{0, 0, 30, 30}));
    EXPECT_EQ(painter.clipBox, (RECT{0, 0, 30, 30}));
    EXPECT_EQ(screenAt(29, 29), red);
    EXPECT_EQ(screenAt(30, 30), RGB(0, 0, 0));
    EXPECT_TRUE(pump().empty());
}

TEST_F(Windows, TheNewerWindowStaysOnTopWhateverOrderTheyPaintIn) {
    Painter bottom{red, {}, {}};
    Painter top{blue, {}, {}};
    HWND lower = create({0, 0, 100, 100}, &bottom);
    create({50, 50, 150, 150}, &top);
    pump();
    // Makes the lower window paint last; (75, 75) lies in both windows and has to stay blue.
    InvalidateRect(lower, nullptr, FALSE);
    pump();
    EXPECT_EQ(screenAt(10, 10), red);
    EXPECT_EQ(screenAt(75, 75), blue);
    EXPECT_EQ(screenAt(120, 120), blue);
    // The lower window's visible part is its clip box.
    HDC dc = GetDC(lower);
    RECT box;
    // The upper window cuts {50, 50, 100, 100} out of the lower one. An L shape remains, hence
    // COMPLEXREGION, though its bounding box is still the full 100 by 100.
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(box, (RECT{0, 0, 100, 100}));
    RECT covered{60, 60, 90, 90};
    EXPECT_FALSE(RectVisible(dc, &covered));
    ReleaseDC(lower, dc);
}

TEST_F(Windows, DestroyingAWindowRepaintsWhatItUncovered) {
    Painter bottom{red, {}, {}};
    Painter top{blue, {}, {}};
    create({0, 0, 100, 100}, &bottom);
    HWND upper = create({50, 50, 150, 150}, &top);
    pump();
    bottom.paints.clear();
    destroy(upper);
    pump();
    ASSERT_EQ(bottom.paints.size(), 1u);
    // Only the overlap of the two windows is repainted; (120, 120) lay in the upper window alone
    // and goes black.
    EXPECT_EQ(bottom.paints[0], (RECT{50, 50, 100, 100}));
    EXPECT_EQ(screenAt(75, 75), red);
    EXPECT_EQ(screenAt(120, 120), RGB(0, 0, 0));
}

TEST_F(Windows, AWindowThatPaintsNothingLeavesTheScreenAlone) {
    HDC screen = GetDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    RECT all{0, 0, 320, 240};
    FillRect(screen, &all, brush);
    DeleteObject(brush);
    ReleaseDC(nullptr, screen);
    HWND w = create({0, 0, 320, 240}, nullptr);
    // Exactly one WM_PAINT: if the default handling did not validate the window, the paint would
    // come up again and pump() would not end.
    EXPECT_EQ(pump(), (std::vector<UINT>{WM_PAINT}));
    EXPECT_EQ(screenAt(100, 100), RGB(1, 2, 3));
    RECT update;
    EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
}

TEST_F(Windows, WaitingForMessagesWakesForPaint) {
    Painter painter{red, {}, {}};
    HWND w = create({0, 0, 10, 10}, &painter);
    pump();
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0), WAIT_TIMEOUT);
    // Finished before the wait starts, so it is the pending paint that ends the wait.
    std::thread other([w] { InvalidateRect(w, nullptr, FALSE); });
    other.join();
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0), WAIT_OBJECT_0);
    pump();
}

TEST_F(Windows, SendInputPostsKeysToTheTopWindowsThread) {
    Painter painter{red, {}, {}};
    HWND w = create({0, 0, 10, 10}, &painter);
    pump();
    // Down, down and up of the same key. Bit 30 of lParam tells whether the key was down before,
    // so it is clear for the first and set for the second; bit 31 marks the release.
    INPUT inputs[3]{};
    for (auto& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_F5;
    }
    inputs[2].ki.dwFlags = KEYEVENTF_KEYUP;
    std::thread injector([&] { EXPECT_EQ(SendInput(3, inputs, sizeof(INPUT)), 3u); });
    injector.join();
    MSG m[3];
    for (auto& message : m) ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m[0].message, WM_KEYDOWN);
    EXPECT_EQ(m[0].hwnd, w);
    EXPECT_EQ(m[0].wParam, VK_F5);
    EXPECT_EQ(m[0].lParam & (LPARAM(1) << 30), 0);
    EXPECT_NE(m[1].lParam & (LPARAM(1) << 30), 0);  // auto-repeat
    EXPECT_EQ(m[2].message, WM_KEYUP);
    EXPECT_NE(m[2].lParam & (LPARAM(1) << 31), 0);
}

TEST_F(Windows, TheScreenCanBeCopiedIntoADibSectionAndSavedAsPng) {
    HDC screen = GetDC(nullptr);
    SetPixel(screen, 319, 239, RGB(10, 20, 30));
    BITMAPINFO info{};
    // A row is 320 * 3 = 960 bytes, a multiple of 4 and so without padding; 960 * 240 = 230400.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 320, 240, 1, 24, BI_RGB, 230400, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, dib);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 320, 240, screen, 0, 0, SRCCOPY));
    // Bottom-up: the bottom right pixel is the last of the first row in memory.
    const auto* bytes = static_cast<const BYTE*>(bits);
    // Pixels are stored as blue, green, red: byte 957 is the blue 30 and byte 959 the red 10.
    EXPECT_EQ(bytes[319 * 3], 30);
    EXPECT_EQ(bytes[319 * 3 + 2], 10);
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(dib);
    ReleaseDC(nullptr, screen);

    testsupport::TempDir dir;
    const std::string path = (dir.path() / "screen.png").string();
    ASSERT_TRUE(Screen::instance().savePng(path));
    auto image = platform::gdi::loadPng(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 320);
    EXPECT_EQ(image->pixels, Screen::instance().pixels());
}

}  // namespace

#include <csignal>
#include <filesystem>

#include "platform/user/ScreenSnapshots.h"

namespace {

TEST(ScreenSnapshots, ASignalSavesTheScreenAsPng) {
    testsupport::TempDir dir;
    const auto path = dir.path() / "snap.png";
    {
        // Has to exist before the raise, since the default action of SIGUSR2 ends the process.
        platform::user::ScreenSnapshots snapshots(path.string(), SIGUSR2);
        std::raise(SIGUSR2);
    }  // the request is served before the snapshot thread ends
    auto image = platform::gdi::loadPng(path.string());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height, 240);
}

// The snapshots share one picture buffer: each shows the screen as it was when it was asked for,
// nothing of the one before.
TEST(ScreenSnapshots, EachSnapshotShowsTheScreenOfItsOwnRequest) {
    testsupport::TempDir dir;
    const auto path = dir.path() / "snap.png";
    HDC screen = GetDC(nullptr);
    // The later boxes cover only part of the screen, so a right picture shows the new colour and
    // also what the earlier rounds left around it.
    const struct {
        COLORREF colour;
        RECT box;
    } paints[] = {{red, {0, 0, 320, 240}}, {blue, {100, 50, 220, 190}}, {RGB(1, 2, 3), {0, 239, 320, 240}}};
    for (const auto& paint : paints) {
        SCOPED_TRACE(paint.colour);
        HBRUSH brush = CreateSolidBrush(paint.colour);
        FillRect(screen, &paint.box, brush);
        DeleteObject(brush);
        {
            platform::user::ScreenSnapshots snapshots(path.string(), SIGUSR2);
            std::raise(SIGUSR2);
        }  // served before the snapshot thread ends
        const auto image = platform::gdi::loadPng(path.string());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixels, Screen::instance().pixels());
        // The box's top left pixel, counted by rows: 50 * 320 + 100 = 16100 for the blue box, 239
        // * 320 + 0 = 76480 for the last.
        EXPECT_EQ(image->pixels[static_cast<std::size_t>(paint.box.top) * 320 + paint.box.left],
                  paint.colour);
    }
    ReleaseDC(nullptr, screen);
}

}  // namespace
