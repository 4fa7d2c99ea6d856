#pragma once
// Steps the measurement and log screen tests share on the screen rig: readings on the manual
// clock, exact stream lines, and the head and remembered screen kinds a test starts with.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/screens/tests/ScreenRig.h"

namespace screentest {

// A photodiode whose last ranges go down to 30 uW with a dBm range, reading 1 mW (0 dBm).
inline sim::head::HeadProfile photodiodeOnDbm() {
    sim::head::HeadProfile head = sim::head::HeadProfile::photodiode();
    head.ranges = sim::head::RangeList({"30mW", "3mW", "300uW", "30uW"},
                                       sim::head::RangeList::Automatic::dBmAndAuto, -2);
    head.values = sim::head::ValueSequence::constant(1e-3);
    return head;
}

// A text as plain ASCII for assertion messages ('?' for anything else).
inline std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// The last text of `key` sent for the shown screen.
inline std::wstring shownText(const ScreenRig& rig, const std::wstring& key) {
    const Ui::ScreenParam* p = rig.latest(key);
    if (p == nullptr) return L"<absent>";
    const auto* text = p->value.get<Ui::UiString>();
    return text ? text->text() : L"<not a text>";
}

// The last number of `key` sent for the shown screen (-12345 when there is none).
inline double shownNumber(const ScreenRig& rig, const std::wstring& key) {
    const Ui::ScreenParam* p = rig.latest(key);
    const double* number = p ? p->value.get<double>() : nullptr;
    return number ? *number : -12345.0;
}

// The last flag of `key` sent for the shown screen, if any.
inline std::optional<bool> shownFlag(const ScreenRig& rig, const std::wstring& key) {
    const Ui::ScreenParam* p = rig.latest(key);
    const bool* flag = p ? p->value.get<bool>() : nullptr;
    return flag ? std::optional<bool>(*flag) : std::nullopt;
}

// Readings on the clock: the head's next blocks, each read and handled by the meter and shown at
// the next refresh (66 ms).
inline void stream(ScreenRig& rig, int blocks) {
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); })) << "the head does not stream";
    for (int i = 0; i < blocks; ++i) {
        ASSERT_TRUE(rig.streamBlock());
        rig.advance(70);
    }
}

// The readings the meter has counted (while the statistics run).
inline std::uint64_t readingsSeen(ScreenRig& rig) {
    const StatisticsSnapshot statistics = rig.brain().statistics();
    return statistics.count + statistics.overrangeCount;
}

// Exact stream lines ("*1.5E+000 FREQ 10" and the like), one block each, each read and handled by
// the meter and shown at the next refresh. The statistics are switched on, as the tests of the
// numbers expect them.
inline void streamLines(ScreenRig& rig, const std::vector<std::string>& lines) {
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); })) << "the head does not stream";
    rig.brain().setStatisticsEnabled(true);
    for (const std::string& line : lines) {
        ASSERT_TRUE(rig.awaitHeadThread());
        rig.head().queueStreamBlock("@" + line + "\r\n");
        ASSERT_TRUE(rig.awaitHeadThread()) << line;
        rig.advance(70);
    }
}

inline RigOptions withScreens(sim::head::HeadProfile head, int graphType, int trackType = 5) {
    RigOptions options;
    options.head = std::move(head);
    options.before = [graphType, trackType](board::BoardState&, sim::head::SimulatedHead&) {
        ParameterStore::setInt(ParameterId::measurementScreen, graphType, true);
        ParameterStore::setInt(ParameterId::positionScreen, trackType, true);
    };
    return options;
}

inline sim::head::HeadProfile inMode(sim::head::HeadProfile head, std::vector<int> modes, int mode) {
    head.modes = std::move(modes);
    head.mode = mode;
    return head;
}

}  // namespace screentest
