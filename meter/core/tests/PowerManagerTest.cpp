/*
 * Drives PowerManager against a simulated board and checks the power level it settles on. A test
 * writes battery and supply values into the BoardState, calls evaluate(), then reads levelIndex()
 * and the number of change reports that reached the recording output. PowerManager is never handed
 * the board, yet it reads and writes it, so a BoardState has to exist before a PowerManager is
 * built. Time plays no part, because the tests call evaluate() themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "board/BoardState.h"
#include "meter/core/PowerManager.h"
#include "testsupport/TempDir.h"

namespace {

// Stands in for the timer service and the listener. The callback given to startTimer is dropped,
// so the periodic evaluation never runs by itself and the tests decide how many readings enter the
// average.
class RecordingPowerOut : public PowerManagerOutInterface {
public:
    struct Start {
        std::uint64_t id;
        std::uint32_t intervalMs;
        bool repeat;
        bool lazy;
    };
    void startTimer(std::uint64_t id, Callback, std::uint32_t intervalMs, bool repeat,
                    bool lazy) override {
        starts.push_back({id, intervalMs, repeat, lazy});
    }
    void stopTimer(std::uint64_t id) override { stops.push_back(id); }
    void batteryStateChanged() override { ++changes; }

    std::vector<Start> starts;
    std::vector<std::uint64_t> stops;
    int changes = 0;
};

class PowerManagerTest : public testing::Test {
protected:
    // `count` evaluations with the board reporting these values.
    void evaluate(INT32 battery, INT32 supply, bool charging, int count = 1) {
        m_board.setBattery(battery, supply, charging);
        for (int i = 0; i < count; ++i) m_power.evaluate();
    }

    // Declaration order matters: the PowerManager constructor already starts its timer through
    // m_out and switches the charger on in m_board, so both must be built before m_power.
    testsupport::TempDir m_dir;
    board::BoardState m_board{m_dir.path()};
    RecordingPowerOut m_out;
    PowerManager m_power{&m_out};
};

TEST_F(PowerManagerTest, EnablesTheChargerAndEvaluatesEveryTwoSeconds) {
    ASSERT_EQ(m_out.starts.size(), 1u);
    EXPECT_EQ(m_out.starts[0].intervalMs, 2000u);
    EXPECT_TRUE(m_out.starts[0].repeat);
    EXPECT_FALSE(m_out.starts[0].lazy);
    // No level exists until the first evaluation, so -1 differs from each real level and that
    // evaluation counts as a change.
    EXPECT_EQ(m_power.levelIndex(), -1);
    EXPECT_EQ(m_board.battery().bChargerControl, 1);
    EXPECT_FALSE(m_power.isChargerDisabled());
    m_power.setChargerDisabled(true);
    EXPECT_EQ(m_board.battery().bChargerControl, 0);
    EXPECT_TRUE(m_power.isChargerDisabled());
    m_power.setChargerDisabled(false);
    EXPECT_FALSE(m_power.isChargerDisabled());
}

TEST_F(PowerManagerTest, RawValuesComeFromTheBoardNow) {
    // No evaluate() call comes in between: these getters bypass the average. The supply limit is
    // exclusive, so 10000 still means battery and 10001 means external power.
    m_board.setBattery(3701, 10000, false);
    EXPECT_EQ(m_power.batteryValue(), 3701);
    EXPECT_FALSE(m_power.isExternalPowerConnected());
    m_board.setBattery(3702, 10001, false);
    EXPECT_EQ(m_power.batteryValue(), 3702);
    EXPECT_TRUE(m_power.isExternalPowerConnected());
}

TEST_F(PowerManagerTest, LevelsFromScriptedBoardValues) {
    struct Step {
        INT32 battery;
        INT32 supply;
        bool charging;
        int evaluations;
        int level;
        int changes;  // reports so far
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Levels 1 to 5 here are battery levels, 6 is external power and 7 is external power while
    // charging. For the fresh average, a window still full of 4100 would give (4100 x 29 + 3400) /
    // 30 = 4076 and level 5; the expected level 2 shows that the old readings are gone.
    const Case cases[] = {
        {"first evaluation on the battery averages 30 readings at once", {{3690, 0, false, 1, 3, 1}}},
        {"each step edge", {{3357, 0, false, 1, 1, 1}}},
        {"level 2 edge", {{3358, 0, false, 1, 2, 1}}},
        {"level 5 edge", {{3892, 0, false, 1, 5, 1}}},
        {"steady values report nothing more", {{3800, 0, false, 5, 4, 1}}},
        {"rising needs 50 more than the edge it fell at",
         {{3600, 0, false, 1, 2, 1}, {3660, 0, false, 30, 2, 1}, {3710, 0, false, 30, 3, 2}}},
        {"falling uses the lower edges at once",
         {{3800, 0, false, 1, 4, 1}, {3729, 0, false, 30, 3, 2}}},
        {"a supply of exactly 10000 is the battery", {{3500, 10000, false, 1, 2, 1}}},
        {"above 10000 is external power", {{3500, 10001, false, 1, 6, 1}}},
        {"external power while charging", {{3500, 20000, true, 1, 7, 1}, {3500, 20000, false, 1, 6, 2}}},
        {"back on the battery the average starts afresh",
         {{4100, 0, false, 1, 5, 1}, {4100, 20000, false, 1, 6, 2}, {3400, 0, false, 1, 2, 3}}},
        {"a level reached from external power is not held by the hysteresis",
         {{3500, 20000, false, 1, 6, 1}, {3660, 0, false, 1, 3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPowerOut out;
        // A new manager per case starts again at level -1 with an empty window. The fixture's
        // m_power shares the board but is not evaluated here, so it cannot disturb the counts.
        PowerManager power(&out);
        for (const Step& step : c.steps) {
            m_board.setBattery(step.battery, step.supply, step.charging);
            for (int i = 0; i < step.evaluations; ++i) power.evaluate();
            EXPECT_EQ(power.levelIndex(), step.level) << "battery " << step.battery;
            EXPECT_EQ(out.changes, step.changes) << "battery " << step.battery;
        }
    }
}

TEST_F(PowerManagerTest, TheAverageMovesOneValueAtATime) {
    evaluate(3800, 0, false);  // level 4, window full of 3800
    // 3800 x 29 + 3000 = 3773.3: still level 4; the window needs many low values to fall.
    evaluate(3000, 0, false);
    EXPECT_EQ(m_power.levelIndex(), 4);
    // Three of the 30 values are now low: (3800 x 27 + 3000 x 3) / 30 = 3720. After only two it
    // would be 3746, still level 4.
    evaluate(3000, 0, false, 2);  // average 3720: below 3730
    EXPECT_EQ(m_power.levelIndex(), 3);
}

TEST_F(PowerManagerTest, ShutDownAsksTheBoard) {
    bool requested = false;
    m_board.onPowerRequest([&](board::PowerRequest request) {
        requested = request == board::PowerRequest::shutDown;
    });
    m_power.shutDownDevice();
    EXPECT_TRUE(requested);
}

}  // namespace
