#pragma once
// A user's hands on an X server, for tests that drive a program's windows from outside it: finds
// the top-level windows by title, gives one the keyboard focus (there is no window manager to
// do it), moves the pointer, clicks and types as real input (the XTEST extension), and asks a
// window to close as a window manager's close button does.

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class XHands {
public:
    struct TopWindow {
        unsigned long id = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // On the display ":N".
    explicit XHands(const std::string& display);
    ~XHands();
    XHands(const XHands&) = delete;
    XHands& operator=(const XHands&) = delete;

    // The top-level windows shown with that title, the lowest first.
    std::vector<TopWindow> windows(const std::string& title) const;
    // Waits (a bounded while) until `count` windows of that title show; the newest of them.
    std::optional<TopWindow> waitForWindows(const std::string& title, std::size_t count, int seconds = 30) const;
    // Waits until fewer than `count` show; false when they still do after `seconds`.
    bool waitForFewer(const std::string& title, std::size_t count, int seconds = 30) const;

    // Gives a shown window the focus, waiting a bounded while for it to show; false when it is gone,
    // never showed or the server refused the focus.
    bool focus(const TopWindow& window);
    // A click of `button` at the screen point.
    void click(int x, int y, int button = 1);
    // Presses and lets go of the key named as X names it ("Escape", "o", "space"), while the
    // modifiers named (e.g. "Alt_L") are held.
    void key(const std::string& name, const std::vector<std::string>& held = {});
    // The window manager's close request (WM_DELETE_WINDOW).
    void requestClose(const TopWindow& window);

private:
    void* m_display = nullptr;
};

}  // namespace testsupport
