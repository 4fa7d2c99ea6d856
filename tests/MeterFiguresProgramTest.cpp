// The figures of the meter's main screens and of its logs, checked against the values the
// simulated head was given (`--head-values`): a figure is the true value written at the range the
// head measures on, every reading has its own time, and the statistics are those of the readings.
// The screen is read with the chaos runs' screen reader; screens are waited for by what they
// show, never by a fixed pause.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/PngFile.h"
#include "tests/HeadlessMeter.h"
#include "testsupport/HostClient.h"
#include "testsupport/TempDir.h"
#include "testsupport/screentext/ScreenReader.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::gdi::PngImage;
using testsupport::HostClient;
using Meter = programtest::HeadlessMeter;

const screentext::ScreenReader& reader() {
    static const screentext::ScreenReader instance;
    return instance;
}

std::vector<std::wstring> textsOf(const PngImage& image) {
    std::vector<std::wstring> texts;
    for (const auto& text : reader().read(image)) texts.push_back(text.text);
    return texts;
}

bool showsText(const std::vector<std::wstring>& texts, const std::wstring& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

std::string describe(const std::vector<std::wstring>& texts) {
    std::string all;
    for (const std::wstring& text : texts) all += "[" + std::string(text.begin(), text.end()) + "] ";
    return all;
}

// One command on the USB socket and its reply, without the line end.
std::string ask(const fs::path& runDir, const std::string& command) {
    auto usb = HostClient::connectSocket(runDir / "usb");
    if (!usb || !usb->write(command + "\r\n")) return "<no host link>";
    std::string reply = usb->readPacket(10s).value_or("<no reply>\n");
    reply.pop_back();
    return reply;
}

// Snapshots until the texts on one satisfy `shows`; the texts of the last one taken.
std::vector<std::wstring> waitForTexts(Meter& meter,
                                       const std::function<bool(const std::vector<std::wstring>&)>& shows,
                                       std::chrono::seconds timeout = 30s) {
    std::vector<std::wstring> texts;
    meter.waitForScreen(
        [&](const PngImage& image) {
            texts = textsOf(image);
            return shows(texts);
        },
        timeout);
    return texts;
}

// The simulated head's calibration dates lie in the past: the meter starts on the
// calibration-due screen, whose Continue leads to the measurement screen (the bar graph, with
// "Zoom" among its soft keys).
bool startMeasuring(Meter& meter) {
    if (!meter.waitForScreen(programtest::golden("calibration-due.png"))) return false;
    meter.keys("SoftKey1\n");
    return showsText(waitForTexts(meter, [](const auto& texts) { return showsText(texts, L"Zoom"); }),
                     L"Zoom");
}

struct AutoRangeCase {
    const char* name;
    const char* values;
    // The host's measuring mode, none for the head's own (Power).
    const char* mode;
    // Any of these figures, with the unit, and the scale's full-scale label.
    std::vector<std::wstring> figures;
    std::wstring unit;
    std::wstring fullScale;
};

// The thermopile measures on AUTO (its ranges 30 W, 3 W and 300 mW): the figure, its prefix and
// the scale are those of the range the head reports being on, as on that range chosen by hand.
TEST(MeterFiguresProgram, OnAutoTheFigureIsWrittenAtTheRangeTheHeadIsOn) {
    const AutoRangeCase cases[] = {
        {"power", "constant:0.0123", nullptr, {L"12.3"}, L"mW", L"300"},
        {"energy", "list:0.0042,0.0051", "$MM 3", {L"4.2", L"5.1"}, L"mJ", L"300"},
    };
    for (const AutoRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path runDir = dir.path() / "run";
        Meter meter(runDir, {"--head-values", c.values});
        ASSERT_TRUE(startMeasuring(meter)) << meter.process().output();
        if (c.mode != nullptr) {
            ASSERT_EQ(ask(runDir, c.mode).substr(0, 1), "*");
        }
        const auto shows = [&](const std::vector<std::wstring>& texts) {
            const bool figure = std::any_of(c.figures.begin(), c.figures.end(),
                                            [&](const std::wstring& f) { return showsText(texts, f); });
            return figure && showsText(texts, c.unit) && showsText(texts, c.fullScale);
        };
        const auto texts = waitForTexts(meter, shows);
        EXPECT_TRUE(shows(texts)) << describe(texts);
        EXPECT_EQ(meter.stop(), 0) << meter.process().output();
    }
}

// Above the full scale of its highest range the head can range no higher: the reading is over
// range. The label flashes, so it is looked for in the snapshots of a few seconds.
TEST(MeterFiguresProgram, OnAutoAReadingAboveTheHighestRangeIsOverRange) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head-values", "constant:2500"});
    ASSERT_TRUE(startMeasuring(meter)) << meter.process().output();
    const auto texts = waitForTexts(meter, [](const auto& shown) { return showsText(shown, L"OVER"); });
    EXPECT_TRUE(showsText(texts, L"OVER")) << describe(texts);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

}  // namespace
