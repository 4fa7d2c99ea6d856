#pragma once
// An X server of a test's own: Xvfb started with -displayfd, so that window tests never clash
// over a display number, and ended with the test. Captures the screen as pixels.

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/gdi/PngFile.h"

namespace testsupport {

class XvfbDisplay {
public:
    XvfbDisplay(int width = 1280, int height = 1024);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool running() const { return !m_name.empty(); }
    // ":N"
    const std::string& name() const { return m_name; }
    pid_t pid() const { return m_pid; }
    // The whole screen, top row first (0x00BBGGRR as the drawing layer keeps colours).
    std::optional<platform::gdi::PngImage> capture() const;

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// The colour at (x, y) as 0xRRGGBB.
unsigned rgbAt(const platform::gdi::PngImage& image, int x, int y);
// How many pixels have exactly the colour 0xRRGGBB.
int countColour(const platform::gdi::PngImage& image, unsigned rgb);

}  // namespace testsupport
