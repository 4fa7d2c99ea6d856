#pragma once
// The meter program as the end-to-end tests drive it: headless, keys on its standard input, and
// its screen saved on SIGUSR2, which tests compare with pictures of their own.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/PngFile.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/HostClient.h"

namespace programtest {

namespace fs = std::filesystem;
using platform::gdi::PngImage;
using testsupport::ChildProcess;

inline PngImage golden(const char* name) {
    const auto image = platform::gdi::loadPng(std::string(VELTRIX_GOLDEN_DIR) + "/" + name);
    EXPECT_TRUE(image) << name;
    return image.value_or(PngImage{});
}

// The meter, headless, with keys from its standard input and its screen saved on SIGUSR2.
class HeadlessMeter {
public:
    explicit HeadlessMeter(const fs::path& runDir, const std::vector<std::string>& extra = {})
        : m_png(runDir.parent_path() / (runDir.filename().string() + "-screen.png")),
          m_process(VELTRIX_BINARY, arguments(runDir, extra), ChildProcess::Setup{{}, true}) {}

    ChildProcess& process() { return m_process; }

    // Snapshots may be asked for once the program has set them up (before, SIGUSR2 would end
    // it); the main thread starts after that.
    bool started() { return m_process.waitForOutput("Thread 'Brain' (0x"); }

    // Snapshots of the screen until one satisfies `shows` (the last one taken otherwise).
    std::optional<PngImage> waitForScreen(const std::function<bool(const PngImage&)>& shows,
                                          std::chrono::seconds timeout = std::chrono::seconds(60)) {
        std::optional<PngImage> image;
        if (!started()) {
            return image;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            image = snapshot();
            if (image && shows(*image)) {
                return image;
            }
        }
        return image;
    }
    bool waitForScreen(const PngImage& expected,
                       std::chrono::seconds timeout = std::chrono::seconds(60)) {
        const auto shown = waitForScreen(
            [&](const PngImage& image) { return image.pixels == expected.pixels; }, timeout);
        return shown && shown->pixels == expected.pixels;
    }

    void keys(const std::string& lines) { m_process.writeInput(lines); }

    // How often `text` stands in the meter's output read so far.
    std::size_t outputCount(const std::string& text) {
        m_process.waitForOutput("\x01", std::chrono::milliseconds(10));
        std::size_t count = 0;
        const std::string all = m_process.output();
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
        return count;
    }
    // Reads the meter's output until `text` stands in it `count` times, or the time-out passed.
    bool waitForOutputCount(const std::string& text, std::size_t count,
                            std::chrono::seconds timeout = std::chrono::seconds(40)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (outputCount(text) < count) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
        }
        return true;
    }

    // The simulated head's calibration dates lie in the past of the host's clock: the meter starts
    // on the calibration-due screen, whose Continue leads to the measurement screen; its "Menu"
    // soft key opens the main menu.
    bool toMainMenu() {
        const PngImage due = golden("calibration-due.png");
        if (!waitForScreen(due))
            return false;
        keys("SoftKey1\n");
        if (!waitForScreen([&](const PngImage& image) { return image.pixels != due.pixels; }))
            return false;
        keys("SoftKey1\n");
        return waitForScreen(golden("main-menu.png"));
    }

    int stop() {
        m_process.signal(SIGINT);
        return m_process.wait();
    }

private:
    std::vector<std::string> arguments(const fs::path& runDir,
                                       const std::vector<std::string>& extra) const {
        std::vector<std::string> all{
            "--display", "headless",      "--keys",          "-", "--screen-png", m_png.string(),
            "--run-dir", runDir.string(), "--hardware-type", "2"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    std::optional<PngImage> snapshot() {
        fs::remove(m_png);
        m_process.signal(SIGUSR2);
        // The snapshot thread writes the file; it is complete once it reads back.
        for (int i = 0; i < 500; ++i) {
            if (auto image = platform::gdi::loadPng(m_png.string())) {
                return image;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    fs::path m_png;
    ChildProcess m_process;
};

// One command on the meter's USB socket in `runDir` and its reply, without the line end.
inline std::string ask(const fs::path& runDir, const std::string& command) {
    auto usb = testsupport::HostClient::connectSocket(runDir / "usb");
    if (!usb || !usb->write(command + "\r\n")) return "<no host link>";
    std::string reply = usb->readPacket(std::chrono::seconds(10)).value_or("<no reply>\n");
    reply.pop_back();
    return reply;
}

inline std::vector<std::uint32_t> wholeScreen(const PngImage& image) { return image.pixels; }

// The soft-key row along the bottom of a snapshot.
inline std::vector<std::uint32_t> softKeyRow(const PngImage& image) {
    return {image.pixels.end() - 18 * image.width, image.pixels.end()};
}

// Snapshots until two in a row agree in `part` and differ there from `before`: the part has
// settled on something new (menus and soft-key captions hold still; a live reading would not).
inline std::optional<PngImage> settled(HeadlessMeter& meter, const PngImage& before,
                                       std::vector<std::uint32_t> (*part)(const PngImage&) = wholeScreen) {
    std::optional<PngImage> previous;
    const auto was = part(before);
    auto shown = meter.waitForScreen([&](const PngImage& image) {
        const auto now = part(image);
        const bool done = now != was && previous && part(*previous) == now;
        previous = image;
        return done;
    });
    if (shown && (part(*shown) == was)) shown.reset();
    return shown;
}

}  // namespace programtest
