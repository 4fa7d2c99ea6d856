// Runs that outlive a power cycle of their head, as a user and a host meet them: the photodiode's
// exposure or dose, its mode chosen in the instrument settings or by the host and its run started
// with its soft key, and the response calibration trying a factor; the host switches the head's
// power on the USB socket, and the run's figures are read from the screen as they move.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/HeadlessMeter.h"
#include "tests/ScreenFigures.h"
#include "testsupport/HostClient.h"
#include "testsupport/TempDir.h"

namespace {

using namespace std::chrono_literals;
using platform::gdi::PngImage;
using programtest::ScreenArea;
using programtest::ScreenFont;
using testsupport::HostClient;
namespace fs = std::filesystem;

constexpr int exposureMode = 4;
constexpr int dosageMode = 10;

// Where the accumulating screens show their figures.
constexpr ScreenArea sumArea{120, 22, 300, 76};
// The time and the pulses stand against the right edge of their fields, which clips them.
constexpr ScreenArea timeArea{150, 100, 280, 120, true};
constexpr ScreenArea pulsesArea{150, 121, 280, 141, true};
constexpr ScreenArea stopMethodArea{150, 141, 282, 161};
constexpr ScreenArea firstSoftKey{0, 220, 80, 240};
// The value of the instrument settings' Mode row.
constexpr ScreenArea modeRow{90, 88, 220, 112};

const ScreenFont& headingFont() {
    static const ScreenFont font(14, true);
    return font;
}
const ScreenFont& softKeyFont() {
    static const ScreenFont font(13, true);
    return font;
}

// "01:02:03" in seconds.
std::optional<int> clockSeconds(const std::string& text) {
    if (text.size() < 8 || text[text.size() - 3] != ':' || text[text.size() - 6] != ':') return std::nullopt;
    const int hours = std::atoi(text.substr(0, text.size() - 6).c_str());
    return hours * 3600 + std::atoi(text.substr(text.size() - 5, 2).c_str()) * 60 +
           std::atoi(text.substr(text.size() - 2).c_str());
}

// What an accumulating screen shows of its run.
struct Figures {
    std::string sum;
    int pulses = 0;
    int seconds = 0;
    // "Start" is offered: the run is not running.
    bool startOffered = false;

    double sumValue() const { return std::atof(sum.c_str()); }
    bool operator==(const Figures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << "sum " << f.sum << ", " << f.pulses << " pulses, " << f.seconds << " s, "
               << (f.startOffered ? "Start" : "Stop") << " offered";
}

std::ostream& operator<<(std::ostream& out, const std::optional<Figures>& f) {
    return f ? out << *f : out << "no run's figures on the screen";
}

std::optional<Figures> figuresOn(const PngImage& screen) {
    const std::optional<int> seconds = clockSeconds(headingFont().read(screen, timeArea));
    const std::string pulses = headingFont().read(screen, pulsesArea);
    const bool start = softKeyFont().shows(screen, firstSoftKey, L"Start");
    const bool stop = softKeyFont().shows(screen, firstSoftKey, L"Stop");
    // The dosage screen shows no pulse count before its first run.
    if (!seconds || start == stop) return std::nullopt;
    return Figures{programtest::readLargeNumber(screen, sumArea), std::atoi(pulses.c_str()), *seconds, start};
}

// A reading of flat-topped digits alone ("111.1") has ink a row shorter at each end than a reading
// with a round one: the font is found all the same.
TEST(ExposureScreenFigures, AReadingWithoutRoundDigitsIsRead) {
    const auto figures = figuresOn(programtest::golden("exposure-running-flat-digits.png"));
    ASSERT_TRUE(figures);
    EXPECT_EQ(*figures, (Figures{"111.1", 62, 3, false}));
}

// A '4' after another digit ("194 pulses") is read with the figure: its bar reaches past its
// advance into the column where the field clips it.
TEST(ExposureScreenFigures, AFourAfterADigitIsRead) {
    const auto figures = figuresOn(programtest::golden("exposure-running-194-pulses.png"));
    ASSERT_TRUE(figures);
    EXPECT_EQ(*figures, (Figures{"375.1", 194, 9, false}));
}

// The headless meter with a head, a host on its USB socket, and the figures of its accumulating
// screens read from its screen.
class WatchedMeter {
public:
    explicit WatchedMeter(const fs::path& runDir, const std::string& head = "photodiode",
                          const std::vector<std::string>& more = {})
        : m_meter(runDir, withHead(head, more)), m_runDir(runDir) {}

    ~WatchedMeter() { m_meter.stop(); }

    programtest::HeadlessMeter& meter() { return m_meter; }
    std::string output() { return m_meter.process().output(); }
    // What the meter said to and of its head's exposure and power, for failure messages: its
    // whole output runs to thousands of lines.
    std::string headLines() {
        std::string lines;
        const std::string all = output();
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t end = std::min(all.find('\n', at), all.size());
            const std::string line = all.substr(at, end - at);
            for (const char* word : {"XP", "MZ", "MM", "RQ", "switched on", "comms failure", "measuring:"}) {
                if (line.find(word) != std::string::npos) {
                    lines += line + "\n";
                    break;
                }
            }
            at = end + 1;
        }
        return lines;
    }

    // The host's command on the USB socket and the meter's reply, the host plugged in for it only,
    // as a script that sends one command does. The meter notices a host's going away on its next
    // read, so a host plugging in again at once can be turned away: it tries again.
    std::string host(const std::string& command) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::unique_ptr<HostClient> usb;
        do {
            usb = HostClient::connectSocket(m_runDir / "usb");
        } while (usb && usb->waitForHangUp(200ms) && std::chrono::steady_clock::now() < deadline);
        if (!usb || !usb->write(command + "\r\n")) return "<no connection>";
        return usb->readPacket(10s).value_or("<no reply>");
    }

    // The next snapshot whose figures satisfy `shows`; the figures then, or nothing after the
    // deadline.
    std::optional<Figures> waitForFigures(const std::function<bool(const Figures&)>& shows,
                                          std::chrono::seconds timeout = 40s) {
        std::optional<Figures> seen;
        const bool held = until(
            [&](const PngImage& screen) {
                seen = figuresOn(screen);
                return seen && shows(*seen);
            },
            timeout);
        return held ? seen : std::nullopt;
    }
    // The figures shown now; nothing when the screen shows none.
    std::optional<Figures> figures() {
        return waitForFigures([](const Figures&) { return true; }, 5s);
    }

    // Snapshots until one satisfies `shows`; false after the deadline.
    bool until(const std::function<bool(const PngImage&)>& shows, std::chrono::seconds timeout = 40s) {
        bool held = false;
        m_meter.waitForScreen(
            [&](const PngImage& screen) {
                drainOutput();
                held = shows(screen);
                return held;
            },
            timeout);
        return held;
    }

    // Presses `key` and waits until the screen has changed: a key is taken only by a screen that
    // is shown.
    bool press(const std::string& key) {
        const auto before = m_meter.waitForScreen([](const PngImage&) { return true; });
        if (!before) return false;
        m_meter.keys(key + "\n");
        return until([&](const PngImage& screen) { return screen.pixels != before->pixels; });
    }
    bool pressAll(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            if (!press(key)) return false;
        }
        return true;
    }

    // The instrument settings' Mode row, set to the exposure (4) or dosage (10) mode, then Exit.
    bool chooseModeInTheMenu(int mode) {
        if (!m_meter.toMainMenu() || !pressAll({"Down", "Down", "Enter", "Down", "Down", "Down", "Enter"}))
            return false;
        std::vector<std::string> toMode{"Down"};
        if (mode == dosageMode) toMode.push_back("Down");
        toMode.push_back("Enter");
        if (!pressAll(toMode)) return false;
        const std::wstring name = mode == exposureMode ? L"Exposure" : L"Dosage";
        const ScreenFont rows(12, false);
        // The row follows once the head has answered and its settings were read again.
        if (!until([&](const PngImage& screen) { return rows.shows(screen, modeRow, name); })) return false;
        m_meter.keys("SoftKey1\n");
        return showsARunThatHasNotStarted();
    }

    // The host's "MM" from the measurement screen of the head's power mode.
    bool chooseModeByTheHost(int mode) {
        const PngImage due = programtest::golden("calibration-due.png");
        if (!m_meter.waitForScreen(due) || !press("SoftKey1")) return false;
        if (host("$MM " + std::to_string(mode)).rfind("* ", 0) != 0) return false;
        return showsARunThatHasNotStarted();
    }

    bool showsARunThatHasNotStarted() {
        return waitForFigures([](const Figures& f) { return f.startOffered && f.seconds == 0; }).has_value();
    }

    // The Time list's row `row` (0 Manual, 1 "1 Sec", 2 "3 Sec", 3 "10 Sec", ...).
    bool chooseTimeLimit(int row, const std::wstring& caption) {
        if (!press("SoftKey3")) return false;
        for (int i = 0; i < row; ++i) {
            if (!press("Down")) return false;
        }
        m_meter.keys("Enter\n");
        return until([&](const PngImage& screen) { return headingFont().shows(screen, stopMethodArea, caption); });
    }

    // The figures of a run that stands still, once two snapshots in a row show them alike: a
    // snapshot can come while the display is part way through drawing a change.
    std::optional<Figures> settledFigures(const std::function<bool(const Figures&)>& shows) {
        std::optional<Figures> previous;
        return waitForFigures([&](const Figures& f) {
            const bool settled = previous == f;
            previous = f;
            return settled && shows(f);
        });
    }

    // Start or Stop, until the other is offered; after Stop, the figures it stopped at.
    std::optional<Figures> startStop() {
        const auto before = figures();
        if (!before) return std::nullopt;
        m_meter.keys("SoftKey1\n");
        if (before->startOffered) {
            return waitForFigures([](const Figures& f) { return !f.startOffered; });
        }
        return settledFigures([](const Figures& f) { return f.startOffered; });
    }

    // The screen keeps showing `figures` for `span`; otherwise what it shows instead.
    std::optional<Figures> changesWithin(const Figures& figures, std::chrono::seconds span) {
        std::optional<Figures> other;
        until(
            [&](const PngImage& screen) {
                const Figures now = figuresOn(screen).value_or(Figures{"<none>"});
                if (now != figures) other = now;
                return other.has_value();
            },
            span);
        return other;
    }

    // The meter prints this once it has taken a head up again; counted from the beginning.
    std::size_t takeUps() { return count("head switched on: identifying it"); }
    // Until the meter has taken the head up again `n` times and given the measurement its stream
    // back each time.
    bool awaitTakeUps(std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + 40s;
        while (std::chrono::steady_clock::now() < deadline) {
            drainOutput();
            const std::string all = output();
            std::size_t at = 0;
            std::size_t seen = 0;
            while (seen < n && (at = all.find("head switched on: identifying it", at)) != std::string::npos) {
                ++seen;
                at += 1;
            }
            if (seen == n && all.find("m_streamDataToManager = true;", at) != std::string::npos) return true;
        }
        return false;
    }

private:
    static std::vector<std::string> withHead(const std::string& head, std::vector<std::string> more) {
        more.insert(more.begin(), {"--head", head});
        return more;
    }
    void drainOutput() { m_meter.process().waitForOutput("\x01", 10ms); }
    std::size_t count(const std::string& text) {
        drainOutput();
        const std::string all = output();
        std::size_t n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    programtest::HeadlessMeter m_meter;
    fs::path m_runDir;
};

// A case's words as a test's name: letters and digits, a '_' for what lies between.
std::string testName(const char* words) {
    std::string name;
    for (const char* p = words; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)) != 0) {
            name += *p;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

// ---- a run goes on through a power cycle ----

struct CycleCase {
    const char* name;
    int mode;
    bool byHost;
    // When the host switches the head's power, in seconds of the run.
    int at;
    std::vector<std::string> cycle;
    // How often the head is switched on by the cycle.
    std::size_t switchedOn = 1;
};

const CycleCase cycleCases[] = {
    {"exposure from the menu, MZ 282 after 3 s", exposureMode, false, 3, {"$MZ 282"}},
    {"exposure from the menu, MZ 280 then 281", exposureMode, false, 3, {"$MZ 280", "$MZ 281"}},
    {"exposure from the menu, two cycles in a row", exposureMode, false, 3, {"$MZ 282", "$MZ 282"}, 2},
    {"exposure from the menu, MZ 282 before the first pulse", exposureMode, false, 0, {"$MZ 282"}},
    {"exposure from the menu, MZ 282 a second before the limit", exposureMode, false, 9, {"$MZ 282"}},
    {"exposure by MM 4, MZ 282 after 3 s", exposureMode, true, 3, {"$MZ 282"}},
    {"dose from the menu, MZ 282 after 3 s", dosageMode, false, 3, {"$MZ 282"}},
    {"dose by MM 10, MZ 282 after 3 s", dosageMode, true, 3, {"$MZ 282"}},
};

void PrintTo(const CycleCase& c, std::ostream* out) { *out << c.name; }

class ExposurePowerCycle : public testing::TestWithParam<CycleCase> {};

// The run keeps its figures and goes on adding once the head streams again; an exposure then ends
// at its 10 s limit with the figures of 10 s, which stay.
TEST_P(ExposurePowerCycle, TheRunGoesOnAddingOnceTheHeadIsBackAndEndsAtItsLimit) {
    const CycleCase& c = GetParam();
    testsupport::TempDir dir;
    WatchedMeter meter(dir.path() / "run");
    ASSERT_TRUE(c.byHost ? meter.chooseModeByTheHost(c.mode) : meter.chooseModeInTheMenu(c.mode))
        << meter.headLines();
    if (c.mode == exposureMode) {
        ASSERT_TRUE(meter.chooseTimeLimit(3, L"10 Sec")) << meter.headLines();
    }
    ASSERT_TRUE(meter.startStop()) << meter.headLines();
    const auto before = meter.waitForFigures([&](const Figures& f) { return f.seconds >= c.at; });
    ASSERT_TRUE(before) << meter.headLines();
    const std::size_t takeUps = meter.takeUps();
    for (const std::string& command : c.cycle) {
        EXPECT_EQ(meter.host(command), "*\n") << command;
    }
    ASSERT_TRUE(meter.awaitTakeUps(takeUps + c.switchedOn))
        << meter.headLines();

    const auto goesOn = meter.waitForFigures([&](const Figures& f) {
        return f.seconds >= std::min(before->seconds + 2, 10) && f.pulses > before->pulses;
    });
    ASSERT_TRUE(goesOn) << "before the cycle: " << *before << "; now: " << meter.figures() << "\n"
                        << meter.headLines();
    if (c.mode == dosageMode) {
        EXPECT_FALSE(goesOn->startOffered) << "the dose stopped: " << *goesOn;
    }
    EXPECT_GE(goesOn->sumValue(), before->sumValue()) << *goesOn << " after " << *before;
    if (c.mode != exposureMode) return;

    const auto ended = meter.settledFigures([](const Figures& f) { return f.startOffered; });
    ASSERT_TRUE(ended) << meter.figures() << "\n" << meter.headLines();
    EXPECT_EQ(ended->seconds, 10) << *ended;
    EXPECT_GT(ended->pulses, before->pulses) << *ended;
    // The head's twenty pulses a second: none after the limit, also across its power cycles.
    EXPECT_LE(ended->pulses, 200) << *ended;
    EXPECT_GT(ended->sumValue(), before->sumValue()) << *ended << " after " << *before;
}

INSTANTIATE_TEST_SUITE_P(ExposureProgram, ExposurePowerCycle, testing::ValuesIn(cycleCases),
                         [](const testing::TestParamInfo<CycleCase>& info) { return testName(info.param.name); });

// ---- a stopped run keeps its figures ----

struct StoppedCase {
    const char* name;
    // The limit in the Time list: its row and caption.
    int limitRow;
    const wchar_t* limit;
    // How the run stops, from its figures at 2 s of run time; then the figures it keeps.
    std::function<std::optional<Figures>(WatchedMeter&)> stop;
    // The stop itself makes the meter cycle the head's power; else the host does ("MZ" 282).
    bool cyclesTheHead;
    // Start goes on from the figures (after Stop); a run that ended at its limit starts anew.
    bool goesOn;
};

std::optional<Figures> untilTheLimit(WatchedMeter& meter) {
    return meter.settledFigures([](const Figures& f) { return f.startOffered; });
}

std::optional<Figures> stopKey(WatchedMeter& meter) {
    return meter.startStop();
}

// The host switches the head off; the Stop key's command then fails on the head, and the meter
// cycles the head's power itself.
std::optional<Figures> headOffThenStop(WatchedMeter& meter) {
    if (meter.host("$MZ 280") != "*\n") return std::nullopt;
    return meter.startStop();
}

const StoppedCase stoppedCases[] = {
    {"ended at its 3 s limit", 2, L"3 Sec", untilTheLimit, false, false},
    {"stopped with Stop", 3, L"10 Sec", stopKey, false, true},
    {"stopped with Stop while the head was off", 3, L"10 Sec", headOffThenStop, true, true},
};

void PrintTo(const StoppedCase& c, std::ostream* out) { *out << c.name; }

class StoppedExposure : public testing::TestWithParam<StoppedCase> {};

// A stopped run shows its final figures through a power cycle of its head, until the next Start,
// which goes on from them.
TEST_P(StoppedExposure, KeepsItsFiguresThroughAPowerCycleUntilTheNextStart) {
    const StoppedCase& c = GetParam();
    testsupport::TempDir dir;
    WatchedMeter meter(dir.path() / "run");
    ASSERT_TRUE(meter.chooseModeByTheHost(exposureMode)) << meter.headLines();
    ASSERT_TRUE(meter.chooseTimeLimit(c.limitRow, c.limit)) << meter.headLines();
    ASSERT_TRUE(meter.startStop()) << meter.headLines();
    ASSERT_TRUE(meter.waitForFigures([](const Figures& f) { return f.seconds >= 2; })) << meter.headLines();
    const std::size_t takeUps = meter.takeUps();
    const std::optional<Figures> stopped = c.stop(meter);
    ASSERT_TRUE(stopped && stopped->startOffered) << stopped << "\n" << meter.headLines();
    ASSERT_GT(stopped->pulses, 0) << *stopped;

    if (!c.cyclesTheHead) {
        EXPECT_EQ(meter.host("$MZ 282"), "*\n");
    }
    ASSERT_TRUE(meter.awaitTakeUps(takeUps + 1)) << meter.headLines();
    EXPECT_EQ(meter.changesWithin(*stopped, 3s), std::nullopt) << "stopped at " << *stopped;

    if (!c.goesOn) return;
    ASSERT_TRUE(meter.startStop()) << meter.headLines();
    const auto goesOn = meter.waitForFigures([&](const Figures& f) { return f.seconds >= stopped->seconds + 2; });
    ASSERT_TRUE(goesOn) << "stopped at " << *stopped << "; now " << meter.figures() << "\n" << meter.headLines();
    EXPECT_GT(goesOn->pulses, stopped->pulses) << *goesOn;
    EXPECT_GT(goesOn->sumValue(), stopped->sumValue()) << *goesOn;
}

INSTANTIATE_TEST_SUITE_P(ExposureProgram, StoppedExposure, testing::ValuesIn(stoppedCases),
                         [](const testing::TestParamInfo<StoppedCase>& info) { return testName(info.param.name); });

// ---- a run whose head is off for a while ----

// The host switches the head off ("MZ" 280) during an exposure: the run stands still with its sum,
// pulses and time as they were (the head sends nothing to add), and goes on adding from them once
// the host switches the head on again ("MZ" 281).
TEST(ExposureProgram, ARunKeepsItsSumWhileItsHeadIsOffAndGoesOnWhenItIsBack) {
    testsupport::TempDir dir;
    WatchedMeter meter(dir.path() / "run");
    ASSERT_TRUE(meter.chooseModeByTheHost(exposureMode)) << meter.headLines();
    ASSERT_TRUE(meter.startStop()) << meter.headLines();
    ASSERT_TRUE(meter.waitForFigures([](const Figures& f) { return f.seconds >= 2; })) << meter.headLines();
    const std::size_t takeUps = meter.takeUps();

    EXPECT_EQ(meter.host("$MZ 280"), "*\n");
    ASSERT_TRUE(meter.settledFigures([](const Figures& f) { return !f.sum.empty(); })) << meter.headLines();
    // The meter takes a second without a line from the head for a silence.
    std::optional<Figures> blank;
    meter.until(
        [&](const PngImage& screen) {
            blank = figuresOn(screen);
            return blank && blank->sum.empty();
        },
        3s);
    EXPECT_FALSE(blank && blank->sum.empty()) << "the sum went: " << *blank;
    const auto off = meter.settledFigures([](const Figures&) { return true; });
    ASSERT_TRUE(off) << meter.headLines();

    EXPECT_EQ(meter.host("$MZ 281"), "*\n");
    ASSERT_TRUE(meter.awaitTakeUps(takeUps + 1)) << meter.headLines();
    // A snapshot taken while the sum is redrawn shows none: the next shows it.
    const auto goesOn = meter.waitForFigures(
        [&](const Figures& f) { return f.seconds >= off->seconds + 2 && !f.sum.empty(); });
    ASSERT_TRUE(goesOn) << "the head went off at " << *off << "; now " << meter.figures() << "\n"
                        << meter.headLines();
    EXPECT_FALSE(goesOn->startOffered) << *goesOn;
    EXPECT_GT(goesOn->pulses, off->pulses) << *goesOn;
    EXPECT_GT(goesOn->sumValue(), off->sumValue()) << *goesOn << " after " << *off;
}

// ---- a head's status word in a run ----

// The name of a case run in each of the accumulating modes.
std::string modeName(const testing::TestParamInfo<int>& info) {
    return info.param == exposureMode ? "Exposure" : "Dose";
}

class StatusWordsInARun : public testing::TestWithParam<int> {};

// A head that reports over-range ("*Over") between its records sends no figures of the run with the
// word: the run's pulses and time stand where its last record left them, never back at zero, while
// it runs, once it is stopped, and through a power cycle of the head after that.
TEST_P(StatusWordsInARun, LeaveTheRunsFiguresWhereTheyWere) {
    const int mode = GetParam();
    testsupport::TempDir dir;
    WatchedMeter meter(dir.path() / "run", "photodiode", {"--head-values", "list:0.001,Over"});
    ASSERT_TRUE(meter.chooseModeByTheHost(mode)) << meter.headLines();
    ASSERT_TRUE(meter.startStop()) << meter.headLines();
    ASSERT_TRUE(meter.waitForFigures([](const Figures& f) { return f.seconds >= 1; })) << meter.headLines();
    std::optional<Figures> zero;
    meter.until(
        [&](const PngImage& screen) {
            const auto f = figuresOn(screen);
            if (f && f->pulses == 0 && f->seconds == 0) zero = f;
            return zero.has_value();
        },
        4s);
    EXPECT_EQ(zero, std::nullopt) << "the running run went back to zero";

    const auto stopped = meter.startStop();
    ASSERT_TRUE(stopped) << meter.headLines();
    EXPECT_GT(stopped->pulses, 0) << *stopped;
    EXPECT_GE(stopped->seconds, 2) << *stopped;
    // Each record adds 1 mJ: the sum shown is the run's, not the first record's.
    EXPECT_NEAR(stopped->sumValue(), stopped->pulses, 0.01) << *stopped;
    const std::size_t takeUps = meter.takeUps();
    EXPECT_EQ(meter.host("$MZ 282"), "*\n");
    ASSERT_TRUE(meter.awaitTakeUps(takeUps + 1)) << meter.headLines();
    EXPECT_EQ(meter.changesWithin(*stopped, 3s), std::nullopt) << "stopped at " << *stopped;
}

class SumOfARun : public testing::TestWithParam<int> {};

// A run's figure is the sum of the record its pulses come from: each record of a head that sends
// 1 mJ a pulse adds 1 mJ, so whenever the screen is looked at while the run goes on, the sum shown
// is its pulses in mJ, never a mean of the sums the records between two redraws brought.
TEST_P(SumOfARun, IsThatOfThePulsesShown) {
    testsupport::TempDir dir;
    WatchedMeter meter(dir.path() / "run", "photodiode", {"--head-values", "constant:0.001"});
    ASSERT_TRUE(meter.chooseModeByTheHost(GetParam())) << meter.headLines();
    ASSERT_TRUE(meter.startStop()) << meter.headLines();
    int looks = 0;
    std::optional<Figures> apart;
    meter.until(
        [&](const PngImage& screen) {
            const auto f = figuresOn(screen);
            if (!f || f->pulses == 0) return false;
            ++looks;
            if (std::abs(f->sumValue() - f->pulses) > 0.011) apart = f;
            return apart.has_value();
        },
        6s);
    ASSERT_EQ(apart, std::nullopt) << "the sum is not that of the pulses shown";
    EXPECT_GT(looks, 5) << meter.headLines();
}

INSTANTIATE_TEST_SUITE_P(ExposureProgram, StatusWordsInARun, testing::Values(exposureMode, dosageMode),
                         modeName);

INSTANTIATE_TEST_SUITE_P(ExposureProgram, SumOfARun, testing::Values(exposureMode, dosageMode),
                         modeName);

// ---- a host's stream leaves the screen's run alone ----

// A host that starts its stream of readings ("CS" 2) while the screen's exposure runs starts the
// run again from zero; when it ends its stream ("CS" 1) the run goes on adding, Stop offered.
TEST(ExposureProgram, AHostsStreamEndingLeavesTheScreensRunAdding) {
    testsupport::TempDir dir;
    WatchedMeter meter(dir.path() / "run");
    ASSERT_TRUE(meter.chooseModeByTheHost(exposureMode)) << meter.headLines();
    ASSERT_TRUE(meter.startStop()) << meter.headLines();
    ASSERT_TRUE(meter.waitForFigures([](const Figures& f) { return f.seconds >= 2; })) << meter.headLines();

    const auto rs232 = HostClient::openTerminal(dir.path() / "run" / "rs232");
    ASSERT_TRUE(rs232);
    ASSERT_TRUE(rs232->write("$CS 2\r\n"));
    ASSERT_TRUE(rs232->readUntil("STARTED\r\n", 10s)) << meter.headLines();
    ASSERT_TRUE(meter.waitForFigures([](const Figures& f) { return f.seconds >= 1; })) << meter.headLines();
    ASSERT_TRUE(rs232->write("$CS 1\r\n"));
    ASSERT_TRUE(rs232->readUntil("STOPPED\r\n", 10s)) << meter.headLines();
    // A snapshot taken while the screen redraws can mix the figures of the run before "CS" 2 and
    // after it: both lie behind the run's figures a few seconds on.
    const auto ended = meter.figures();
    ASSERT_TRUE(ended) << meter.headLines();

    const auto goesOn = meter.waitForFigures([&](const Figures& f) {
        return f.seconds >= ended->seconds + 2 && f.pulses > ended->pulses;
    });
    ASSERT_TRUE(goesOn) << "when the host's stream ended: " << *ended << "; now: " << meter.figures() << "\n"
                        << meter.headLines();
    EXPECT_FALSE(goesOn->startOffered) << *goesOn;
    EXPECT_GT(goesOn->sumValue(), 0.0) << *goesOn;
}

// ---- a calibration tries its factor through a power cycle ----

// The response calibration's step 5 ("Measuring") tries the factor 1.5000 on the head, which does
// not store it. After the host's power cycle the head is given the trial again: it reports it, and
// the reading is still the one with the factor (2.25 W where the thermopile sees 1.50 W).
TEST(ResponseCalibrationProgram, TheFactorOnTrialHoldsThroughAPowerCycle) {
    testsupport::TempDir dir;
    WatchedMeter meter(dir.path() / "run", "thermopile");
    const ScreenFont heading(14, true);
    const auto onStep = [&](int step) {
        return meter.until([&](const PngImage& screen) {
            return heading.shows(screen, {0, 90, 320, 120},
                                 L"Response calibration: " + std::to_wstring(step) + L" of 5");
        });
    };
    // Calibration, three up from Measure; the response factor is the procedure offered first.
    ASSERT_TRUE(meter.meter().toMainMenu() && meter.pressAll({"Up", "Up", "Up", "Enter", "Enter"}));
    ASSERT_TRUE(onStep(1));
    meter.meter().keys("SoftKey4\n");  // Next: a second of readings
    ASSERT_TRUE(onStep(2));
    ASSERT_TRUE(meter.pressAll({"SoftKey4"}) && onStep(3));
    ASSERT_TRUE(meter.pressAll({"Right", "Up", "Up", "Up", "Up", "Up", "SoftKey4"}) && onStep(4));
    const std::size_t takeUps = meter.takeUps();
    ASSERT_TRUE(meter.pressAll({"SoftKey4"}) && onStep(5));  // the head tries 1.5000
    ASSERT_TRUE(meter.until([](const PngImage& screen) {
        return std::atof(programtest::readLargeNumber(screen, sumArea).c_str()) > 2.0;
    }));

    EXPECT_EQ(meter.host("$MZ 282"), "*\n");
    ASSERT_TRUE(meter.awaitTakeUps(takeUps + 1)) << meter.headLines();
    EXPECT_EQ(meter.host("$RQ 0"), "* 1.5000\r\n");
    std::string reading;
    EXPECT_TRUE(meter.until([&](const PngImage& screen) {
        reading = programtest::readLargeNumber(screen, sumArea);
        return std::atof(reading.c_str()) > 2.0;
    })) << "the reading is " << reading << " W";
}

}  // namespace
