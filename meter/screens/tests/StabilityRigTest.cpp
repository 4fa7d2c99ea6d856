// The stability screen's sampling and statistics on exact position lines, end to end on the screen
// rig: the first position is taken at once, a gap is caught up one period at a time, and the
// statistics are those of the samples taken.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/MeasurementRigSteps.h"

namespace {

using screentest::narrow;
using screentest::shownText;
using screentest::ScreenRig;
using screentest::streamLines;
using screentest::withScreens;
using sim::head::HeadProfile;
using sim::head::ValueSequence;

// A position line stamped with the head's microsecond counter (the Track mode streams stamps),
// `ms` after the first.
std::string position(double x, double y, int ms, unsigned flags = 0) {
    char line[120];
    std::snprintf(line, sizeof line, "*1.00000E+00 F %X X %.4f Y %.4f S 2.0000 T %X", flags, x, y,
                  static_cast<unsigned>(ms) * 1000u);
    return line;
}

class StabilityRig : public testing::Test {
protected:
    StabilityRig() : rig(withScreens(beam(), 0, 6)) {
        rig.requestScreen(Ui::defaultScreen);
    }
    static HeadProfile beam() {
        HeadProfile head = HeadProfile::beamPosition();
        head.mode = 5;
        head.values = ValueSequence::constant(1.0);
        return head;
    }
    void expectShown(const std::vector<std::pair<const std::wstring*, std::wstring>>& texts) {
        for (const auto& [key, text] : texts) {
            EXPECT_EQ(shownText(rig, *key), text)
                << narrow(*key) << " shows " << narrow(shownText(rig, *key));
        }
    }

    ScreenRig rig;
};

const std::wstring minus = L"\u2212";

TEST_F(StabilityRig, TheFirstPositionIsASampleAtOnceWithNoSpreadYet) {
    ASSERT_EQ(rig.shownScreen(), Ui::stabilityScreen);
    streamLines(rig, {position(1.0, -0.5, 0)});
    expectShown({{&ScreenKey::PointsValue, L"1"},
                 {&ScreenKey::TimeValue, L"00:00:00"},
                 {&ScreenKey::XValue, L"+1.00mm"},
                 {&ScreenKey::YValue, minus + L"0.50mm"},
                 {&ScreenKey::XAverageValue, L"+1.00"},
                 {&ScreenKey::XStdDevValue, L"+0.00"},
                 {&ScreenKey::YStdDevValue, L"+0.00"}});
}

TEST_F(StabilityRig, AfterAGapTheLatePositionsAreTakenUntilTheDueTimeHasCaughtUp) {
    streamLines(rig, {position(1.0, 0.0, 0)});
    // Three and a half seconds without a reading.
    rig.advance(3500);
    // Due at 1, 2 and 3 s: the next three positions are all taken, the fourth is early.
    streamLines(rig, {position(2.0, 0.0, 3570), position(3.0, 0.0, 3640), position(4.0, 0.0, 3710)});
    expectShown({{&ScreenKey::PointsValue, L"4"},
                 {&ScreenKey::TimeValue, L"00:00:03"},
                 {&ScreenKey::XMinValue, L"+1.00"},
                 {&ScreenKey::XMaxValue, L"+4.00"},
                 {&ScreenKey::XAverageValue, L"+2.50"},
                 // The sample deviation of 1, 2, 3, 4: the square root of 5/3.
                 {&ScreenKey::XStdDevValue, L"+1.29"},
                 {&ScreenKey::YStdDevValue, L"+0.00"}});
    streamLines(rig, {position(100.0, 0.0, 3780)});
    expectShown({{&ScreenKey::PointsValue, L"4"}, {&ScreenKey::XMaxValue, L"+4.00"}});
}

TEST_F(StabilityRig, APositionWithoutValidXAndYIsTakenButCountsForNothing) {
    streamLines(rig, {position(1.0, 1.0, 0)});
    rig.advance(1000);
    // Flag bit 15: X and Y are not valid.
    streamLines(rig, {position(9.0, 9.0, 1070, 0x8000)});
    expectShown({{&ScreenKey::PointsValue, L"1"},
                 {&ScreenKey::TimeValue, L"00:00:01"},
                 {&ScreenKey::XValue, L"---   "},
                 {&ScreenKey::XMaxValue, L"+1.00"},
                 {&ScreenKey::XAverageValue, L"+1.00"}});
}

}  // namespace
