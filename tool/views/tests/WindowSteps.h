#pragma once
// Steps the window tests share: let the windows appear and paint with the window layer's messages
// drained as the program drains them, and save what the X server shows.

#include <gtest/gtest.h>

#include <wx/app.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/gdi/PngFile.h"
#include "platform/user/Messages.h"
#include "testsupport/XvfbDisplay.h"

namespace windowsteps {

inline void settle(int milliseconds = 300) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        // Woken by the next message rather than sleeping past it: a system broadcast is sent to
        // every window, one after the other, and waits for this thread to answer.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Settles until `done` holds; false once `seconds` have passed without it.
inline bool settleUntil(const std::function<bool()>& done, int seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        settle(50);
    }
    return true;
}

// The screen as PNG at `path`, for a person to look at, and as pixels for the probes.
inline platform::gdi::PngImage snapshot(const testsupport::XvfbDisplay& x, const std::string& path) {
    auto image = x.capture();
    EXPECT_TRUE(image.has_value());
    if (!image) return {};
    platform::gdi::savePng(path, image->width, image->height, image->pixels);
    return *image;
}

// The screen once it shows what `shows` looks for: a window paints when its model's change has
// come round and the X server has drawn it, which no fixed pause can promise on a loaded machine.
// Saved at `path`; the last picture taken when `seconds` pass first, for the probes to fail on.
inline platform::gdi::PngImage snapshotShowing(const testsupport::XvfbDisplay& x, const std::string& path,
                                               const std::function<bool(const platform::gdi::PngImage&)>& shows,
                                               int seconds = 20) {
    std::optional<platform::gdi::PngImage> image;
    settleUntil(
        [&] {
            image = x.capture();
            return image && shows(*image);
        },
        seconds);
    EXPECT_TRUE(image.has_value());
    if (!image) return {};
    platform::gdi::savePng(path, image->width, image->height, image->pixels);
    return *image;
}

}  // namespace windowsteps
