#pragma once
// Elements built by a real script layout from small documents, shown in a display window on the
// headless screen, with their properties set as the screens set them (screen parameters into the
// script context) and the screen's pixels probed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "meter/resources/ProgramResources.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/Window.h"
#include "meter/ui/WindowInterface.h"
#include "meter/ui/elements/ScriptGuiElement.h"
#include "meter/ui/layout/tests/LayoutFixture.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"

namespace elementtest {

// Delivers the window messages waiting on this thread (the paints).
inline void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

inline COLORREF screenPixel(int x, int y) {
    return platform::user::Screen::instance().pixels()[static_cast<std::size_t>(y * 320 + x)];
}

// A picture of a part of the screen: '#' where it shows `ink`, '.' elsewhere, one line per row.
inline std::string picture(const RECT& r, COLORREF ink) {
    const auto pixels = platform::user::Screen::instance().pixels();
    std::string text;
    for (LONG y = r.top; y < r.bottom; ++y) {
        for (LONG x = r.left; x < r.right; ++x)
            text += pixels[static_cast<std::size_t>(y * 320 + x)] == ink ? '#' : '.';
        text += '\n';
    }
    return text;
}

// Counts the pixels of `r` that show `colour`.
inline int countPixels(const RECT& r, COLORREF colour) {
    const auto pixels = platform::user::Screen::instance().pixels();
    int n = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            n += pixels[static_cast<std::size_t>(y * 320 + x)] == colour;
    return n;
}

// Which layers a change asked to repaint.
struct Repaint {
    bool background;
    bool foreground;
    friend bool operator==(const Repaint&, const Repaint&) = default;
};

// A window stand-in that counts the layout's repaint requests.
class CountingWindow : public Ui::WindowInterface {
public:
    SIZE clientSize() override { return SIZE{320, 240}; }
    void update() override { ++updates; }
    POINT clientToScreen(POINT point) override { return point; }
    int updates = 0;
};

class ElementFixture : public layouttest::LayoutFixture {
protected:
    void SetUp() override {
        registerProgramResources();
        platform::user::Screen::instance().clear();
    }
    void TearDown() override {
        // VELTRIX_ELEMENT_SCREENS=<folder> keeps each test's last screen, to look at.
        if (const char* folder = std::getenv("VELTRIX_ELEMENT_SCREENS")) {
            const auto* test = testing::UnitTest::GetInstance()->current_test_info();
            platform::user::Screen::instance().savePng(
                std::string(folder) + "/" + test->test_suite_name() + "." + test->name() + ".png");
        }
        m_window.reset();
        pump();
    }

    // Builds the entries (a JSON array) with the view's other members, and shows the layout in a
    // window over the whole screen.
    Ui::ScriptLayout& show(const std::string& entries, const std::string& viewMembers = "",
                           const std::string& extraRoot = "") {
        load((viewMembers.empty() ? "" : viewMembers + ", ") + "\"Layout\": " + entries, extraRoot);
        build();
        showBuilt();
        return *m_layout;
    }
    void showBuilt(const RECT& at = RECT{0, 0, 320, 240}) {
        m_window = std::make_unique<Ui::Window>(at.left, at.top, at.right, at.bottom);
        m_window->setLayout(m_layout.get());
        pump();
    }

    template <class Element>
    Element& element(const wchar_t* name) const {
        return dynamic_cast<Element&>(*m_layout->findElement(name));
    }
    RECT rectOf(const wchar_t* name) const { return frame(name); }

    // Sets a screen parameter ("$name") and lets the window repaint.
    template <class T>
    void set(const wchar_t* name, const T& value) {
        m_context.setProperty<T>(name, value);
        pump();
    }
    void press(int keyIndex) {
        m_layout->handleKey(keyIndex);
        pump();
    }

    // The layers that `change` asked to repaint, on a layout shown by no window.
    Repaint repaintOf(const std::function<void()>& change) {
        m_window.reset();
        m_layout->setWindow(nullptr);
        flush();
        change();
        return Repaint{m_layout->pendingBackground().has_value(),
                       m_layout->pendingForeground().has_value()};
    }
    // Empties the pending regions by painting them somewhere unseen.
    void flush() {
        const HDC screen = GetDC(nullptr);
        const HDC scratch = CreateCompatibleDC(screen);
        const HBITMAP bitmap = CreateCompatibleBitmap(screen, 320, 240);
        const HGDIOBJ old = SelectObject(scratch, bitmap);
        m_layout->paintBackground(scratch);
        m_layout->paintForeground(scratch);
        SelectObject(scratch, old);
        DeleteObject(bitmap);
        DeleteDC(scratch);
        ReleaseDC(nullptr, screen);
    }

    std::unique_ptr<Ui::Window> m_window;
};

}  // namespace elementtest
