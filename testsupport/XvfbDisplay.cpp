/*
 * Starts an X server for a test, finds out its number and ends it again. The constructor blocks
 * until the server writes its number into a pipe, and the name is set only from that, so a server
 * that started but never reported has a pid and an empty name. The destructor ends and reaps the
 * process. Each capture opens a connection of its own, and the two colour functions read the
 * pixels it returns.
 */
#include "testsupport/XvfbDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testsupport/TiedSpawn.h"

namespace testsupport {

XvfbDisplay::XvfbDisplay(int width, int height) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // The server's end of the pipe, under a number of its own.
    constexpr int serverFd = 3;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    m_pid = spawnTied("Xvfb", {"-displayfd", std::to_string(serverFd), "-screen", "0", screen, "-nolisten", "tcp",
                               "-noreset"},
                      SpawnSetup{{{fds[1], serverFd}}, {}, true});
    // With this copy closed the server holds the writing end, so its death ends the read below at
    // once instead of after the full wait.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    // Each byte gets its own wait of up to 20 seconds; "12" and a newline give the name ":12".
    char c = 0;
    while (poll(&wait, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) m_name = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
    // A pid of -1 must not reach kill, which would take it as every process the test may signal.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    // A server that does not end at its signal within a while is killed.
    for (int turn = 0; turn < 500; ++turn) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
        // A poll on nothing is a sleep of 10 ms, so the 500 turns last about 5 seconds.
        poll(nullptr, 0, 10);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

std::optional<platform::gdi::PngImage> XvfbDisplay::capture() const {
    Display* display = XOpenDisplay(m_name.c_str());
    if (!display) return std::nullopt;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    std::optional<platform::gdi::PngImage> result;
    if (image) {
        platform::gdi::PngImage png;
        png.width = attributes.width;
        png.height = attributes.height;
        png.pixels.resize(static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height));
        for (int y = 0; y < png.height; ++y) {
            for (int x = 0; x < png.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Red moves to the lowest byte: a screen pixel 0x112233 is stored as 0x332211.
                png.pixels[static_cast<std::size_t>(y * png.width + x)] = r | (g << 8) | (b << 16);
            }
        }
        XDestroyImage(image);
        result = std::move(png);
    }
    XCloseDisplay(display);
    return result;
}

// The point must lie inside the picture; it is not checked here.
unsigned rgbAt(const platform::gdi::PngImage& image, int x, int y) {
    const std::uint32_t c = image.pixels[static_cast<std::size_t>(y * image.width + x)];
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

int countColour(const platform::gdi::PngImage& image, unsigned rgb) {
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The top byte of what rgbAt returns is zero, so a colour given with any bit above
            // 0xFFFFFF matches nothing.
            if (rgbAt(image, x, y) == rgb) ++count;
        }
    }
    return count;
}

}  // namespace testsupport
