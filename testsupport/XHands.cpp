#include "testsupport/XHands.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace testsupport {

namespace {

Display* of(void* display) { return static_cast<Display*>(display); }

// The program's windows come and go while the hands look at them: a window closed between the
// tree's query and the look at it, or one not shown again yet when it is given the focus, is an
// X error, on which Xlib's own handler ends the whole test process (and leaves what it started
// running). Errors are counted instead; each call reads what it needs from the replies.
std::atomic<unsigned long> errors{0};

int countError(Display*, XErrorEvent*) {
    errors.fetch_add(1);
    return 0;
}

void countErrorsFromNowOn() {
    static std::once_flag installed;
    std::call_once(installed, [] { XSetErrorHandler(countError); });
}

// Lets the server and the program take what was sent before the next step.
void pause(Display* display) {
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace

XHands::XHands(const std::string& display) : m_display(XOpenDisplay(display.c_str())) { countErrorsFromNowOn(); }

XHands::~XHands() {
    if (m_display) XCloseDisplay(of(m_display));
}

std::vector<XHands::TopWindow> XHands::windows(const std::string& title) const {
    std::vector<TopWindow> found;
    Display* display = of(m_display);
    if (!display) return found;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        char* name = nullptr;
        if (!XFetchName(display, children[i], &name) || !name) continue;
        if (title == name)
            found.push_back({children[i], attributes.x, attributes.y, attributes.width, attributes.height});
        XFree(name);
    }
    if (children) XFree(children);
    return found;
}

std::optional<XHands::TopWindow> XHands::waitForWindows(const std::string& title, std::size_t count,
                                                        int seconds) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto shown = windows(title);
        if (shown.size() >= count) return shown.back();
        if (std::chrono::steady_clock::now() > limit) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool XHands::waitForFewer(const std::string& title, std::size_t count, int seconds) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (windows(title).size() >= count) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool XHands::focus(const TopWindow& window) {
    Display* display = of(m_display);
    // Only a shown window takes the focus: one shown again after a dialog may not be yet.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window.id, &attributes)) return false;  // gone
        if (attributes.map_state == IsViewable) break;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const unsigned long before = errors.load();
    XRaiseWindow(display, window.id);
    XSetInputFocus(display, window.id, RevertToParent, CurrentTime);
    pause(display);
    return errors.load() == before;
}

void XHands::click(int x, int y, int button) {
    Display* display = of(m_display);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    pause(display);
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), False, CurrentTime);
    pause(display);
}

void XHands::key(const std::string& name, const std::vector<std::string>& held) {
    Display* display = of(m_display);
    const auto code = [display](const std::string& keyName) {
        return XKeysymToKeycode(display, XStringToKeysym(keyName.c_str()));
    };
    for (const auto& modifier : held) XTestFakeKeyEvent(display, code(modifier), True, CurrentTime);
    XTestFakeKeyEvent(display, code(name), True, CurrentTime);
    XTestFakeKeyEvent(display, code(name), False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display, code(*it), False, CurrentTime);
    pause(display);
}

void XHands::requestClose(const TopWindow& window) {
    Display* display = of(m_display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window.id, False, NoEventMask, &event);
    pause(display);
}

}  // namespace testsupport
