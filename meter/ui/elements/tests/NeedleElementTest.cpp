// The needle gauge: its size, scale ticks and labels, the needle and the persistence trace.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "meter/ui/ScriptTypes.h"
#include "meter/ui/elements/ScriptNeedleElement.h"
#include "meter/ui/elements/tests/ElementFixture.h"

namespace {

using elementtest::countPixels;
using elementtest::ElementFixture;
using elementtest::Repaint;

constexpr COLORREF scaleInk = RGB(0, 0, 200);
constexpr COLORREF needleInk = RGB(200, 0, 0);
constexpr COLORREF traceInk = RGB(0, 160, 0);

class NeedleTest : public ElementFixture {
protected:
    void SetUp() override {
        ElementFixture::SetUp();
        // The labels' texts: which tick values were asked for, and a short text.
        m_context.setProperty<Ui::NumberFormatter>(L"Formatter", [this](double v) {
            labelled.push_back(v);
            return L"-";
        });
    }
    void showGauge(int height = 100) {
        show(R"([{"Name": "N", "Type": "Needle", "ForeColor": {"R": 0, "G": 0, "B": 200},
                  "ScaleMin": {"'Bind": "Min"}, "ScaleMax": {"'Bind": "Max"}, "Value": {"'Bind": "Value"},
                  "NeedleFormatter": {"'Bind": "Formatter"}, "ShowPersistence": {"'Bind": "Persist"},
                  "LowestValue": {"'Bind": "Low"}, "HighestValue": {"'Bind": "High"},
                  "NeedleColor": {"R": 200, "G": 0, "B": 0}, "PersistColor": {"R": 0, "G": 160, "B": 0},
                  "Top": {"At": "Top", "Margin": 20}, "Bottom": {"At": "Top", "Margin": )" +
             std::to_string(-20 - height) + R"(}, "VAlign": "Top"}])");
        labelled.clear();
        m_window->setLayout(m_layout.get());
        elementtest::pump();
    }
    // A 0 to 100 gauge with the trace on.
    void showTracingGauge() {
        m_context.setProperty(L"Max", 100.0);
        showGauge();
        set(L"Persist", true);
    }
    Ui::ScriptNeedleElement& needle() { return element<Ui::ScriptNeedleElement>(L"N"); }
    // The screen point at distance r from the pivot for a scale fraction.
    POINT onScreen(double fraction, int r) {
        const Ui::NeedleGeometry& g = needle().geometry();
        const POINT p = g.pointAt(fraction, r);
        const RECT box = rectOf(L"N");
        return POINT{box.left + g.pivotX + p.x, box.top + g.pivotY + p.y};
    }
    // Pixels of `colour` around a point.
    int around(POINT p, COLORREF colour) {
        return countPixels(RECT{p.x - 1, p.y - 1, p.x + 2, p.y + 2}, colour);
    }
    // Whether a needle in `colour` reaches a point near its tip for the fraction.
    bool needleAt(double fraction, COLORREF colour) {
        return around(onScreen(fraction, needle().geometry().needleLength - 4), colour) > 0;
    }

    std::vector<double> labelled;
};

TEST_F(NeedleTest, GaugeIsThe320WideGeometryThatFits) {
    const std::pair<int, int> cases[] = {{200, 120}, {121, 120}, {120, 90},
                                         {91, 90},   {90, 60},   {40, 60}};
    for (auto [offered, height] : cases) {
        SCOPED_TRACE(offered);
        showGauge(offered);
        const RECT r = rectOf(L"N");
        EXPECT_EQ(r.right - r.left, 320);
        EXPECT_EQ(r.bottom - r.top, height);
        EXPECT_EQ(needle().geometry().height, height);
    }
}

TEST_F(NeedleTest, LabelRule) {
    struct Case {
        double min, max;
        int height;
        std::vector<double> labels;
    };
    const Case cases[] = {
        {0, 10, 100, {0, 2, 4, 6, 8, 10}},
        {0, 100, 60, {0, 20, 40, 60, 80, 100}},
        {0, 2, 100, {0, 1, 2, 0.5, 1.5}},  // every major tick, then the middle ticks
        {0, 0.5, 100, {0.0, 0.1, 0.2, 0.3, 0.4, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        m_context.setProperty(L"Min", c.min);
        m_context.setProperty(L"Max", c.max);
        showGauge(c.height);
        ASSERT_EQ(labelled.size(), c.labels.size());
        for (std::size_t i = 0; i < labelled.size(); ++i)
            EXPECT_NEAR(labelled[i], c.labels[i], 1e-9) << i;
    }
}

TEST_F(NeedleTest, TicksStandOnTheArcAndPointOutward) {
    m_context.setProperty(L"Max", 2.0);
    showGauge();  // a tick every tenth
    const int radius = needle().geometry().radius;
    // The major tick at 1 stands straight above the pivot, 11 pixels long.
    EXPECT_GT(around(onScreen(0.5, radius + 9), scaleInk), 0);
    EXPECT_EQ(around(onScreen(0.5, radius + 13), scaleInk), 0);
    // The middle tick at 0.5 is 7 long, the minor tick at 0.1 is 4 long.
    EXPECT_GT(around(onScreen(0.25, radius + 6), scaleInk), 0);
    EXPECT_EQ(around(onScreen(0.25, radius + 9), scaleInk), 0);
    EXPECT_GT(around(onScreen(0.05, radius + 3), scaleInk), 0);
    EXPECT_EQ(around(onScreen(0.05, radius + 6), scaleInk), 0);
    EXPECT_EQ(around(onScreen(0.075, radius + 3), scaleInk), 0) << "nothing between two ticks";
}

TEST_F(NeedleTest, NoNeedleUntilValueChangesThenItClampsToTheEnds) {
    m_context.setProperty(L"Max", 100.0);
    m_context.setProperty(L"Value", 50.0);
    showGauge();
    EXPECT_EQ(countPixels(rectOf(L"N"), needleInk), 0) << "the value of load time is not shown";
    set(L"Value", 50.0);
    EXPECT_TRUE(needleAt(0.5, needleInk));
    const std::pair<double, double> cases[] = {{25, 0.25}, {-10, 0}, {150, 1}, {100, 1}};
    for (auto [value, fraction] : cases) {
        SCOPED_TRACE(value);
        set(L"Value", value);
        EXPECT_TRUE(needleAt(fraction, needleInk));
    }
    set(L"Value", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(countPixels(rectOf(L"N"), needleInk), 0);
}

TEST_F(NeedleTest, EqualLimitsGiveNoTicksAndTheNeedleAtAnEnd) {
    m_context.setProperty(L"Min", 5.0);
    m_context.setProperty(L"Max", 5.0);
    showGauge();
    EXPECT_TRUE(labelled.empty());
    const int radius = needle().geometry().radius;
    EXPECT_EQ(around(onScreen(0.5, radius + 9), scaleInk), 0);
    set(L"Value", 5.0);
    EXPECT_TRUE(needleAt(1, needleInk));
    set(L"Value", 4.0);
    EXPECT_TRUE(needleAt(0, needleInk));
}

TEST_F(NeedleTest, TraceKeepsEveryNeedleUntilTheScaleChanges) {
    showTracingGauge();
    for (double v : {20.0, 50.0, 80.0})
        set(L"Value", v);
    EXPECT_TRUE(needleAt(0.2, traceInk));
    EXPECT_TRUE(needleAt(0.5, traceInk));
    EXPECT_TRUE(needleAt(0.8, needleInk)) << "the current needle over its own trace";
    // The surface holds the scale under the trace.
    const int radius = needle().geometry().radius;
    set(L"Max", 200.0);
    EXPECT_FALSE(needleAt(0.2, traceInk));
    EXPECT_FALSE(needleAt(0.5, traceInk));
    EXPECT_TRUE(needleAt(0.4, needleInk)) << "80 of 200";
    EXPECT_GT(around(onScreen(0.5, radius + 9), scaleInk), 0);
}

// The screens send the scale again with every change of the head's settings, often the same one
// (a range change on AUTO): the trace belongs to the scale, not to its sending.
TEST_F(NeedleTest, TheSameScaleSentAgainKeepsTheTrace) {
    showTracingGauge();
    set(L"Value", 20.0);
    set(L"Value", 50.0);
    set(L"Max", 100.0);
    set(L"Min", 0.0);
    EXPECT_TRUE(needleAt(0.2, traceInk));
    set(L"Max", 50.0);
    EXPECT_FALSE(needleAt(0.4, traceInk)) << "20 of 50, erased with the old scale";
}

TEST_F(NeedleTest, TraceIsOffUntilShowPersistenceChangesAndSwitchingOffStopsIt) {
    m_context.setProperty(L"Max", 100.0);
    m_context.setProperty(L"Persist", true);
    showGauge();
    set(L"Value", 20.0);
    set(L"Value", 60.0);
    EXPECT_FALSE(needle().isPersistenceOn());
    EXPECT_FALSE(needleAt(0.2, traceInk));
    set(L"Persist", false);
    set(L"Persist", true);
    set(L"Value", 30.0);
    set(L"Value", 70.0);
    EXPECT_TRUE(needleAt(0.3, traceInk));
    set(L"Persist", false);
    EXPECT_FALSE(needleAt(0.3, traceInk));
    EXPECT_TRUE(needleAt(0.7, needleInk));
}

// Readings the needle never showed (they came and went between two values) still leave their
// needles: the lowest and the highest go on the trace, the needle stays at the value.
TEST_F(NeedleTest, TraceKeepsTheLowestAndHighestReadingBesideTheValues) {
    showTracingGauge();
    set(L"Value", 50.0);
    set(L"Low", 10.0);
    set(L"High", 90.0);
    EXPECT_TRUE(needleAt(0.1, traceInk));
    EXPECT_TRUE(needleAt(0.9, traceInk));
    EXPECT_TRUE(needleAt(0.5, needleInk));
    EXPECT_FALSE(needleAt(0.1, needleInk));
    EXPECT_FALSE(needleAt(0.9, needleInk));
    // No value, no needle; and nothing is kept while the trace is off.
    set(L"High", std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(needleAt(0.9, traceInk));
    set(L"Persist", false);
    set(L"Low", 30.0);
    set(L"Persist", true);
    EXPECT_FALSE(needleAt(0.3, traceInk));
    EXPECT_FALSE(needleAt(0.1, traceInk));
}

TEST_F(NeedleTest, EmptyFormatterDrawsTicksWithoutLabels) {
    m_context.setProperty(L"Max", 10.0);
    show(R"([{"Name": "N", "Type": "Needle", "ForeColor": {"R": 0, "G": 0, "B": 200},
              "ScaleMax": {"'Bind": "Max"}, "VAlign": "Top"}])");
    const int radius = needle().geometry().radius;
    EXPECT_GT(around(onScreen(0.5, radius + 9), scaleInk), 0);
    EXPECT_EQ(countPixels(RECT{0, 0, 320, 10}, scaleInk), 0) << "no labels above the ticks";
}

TEST_F(NeedleTest, RepaintsByProperty) {
    showGauge();
    const struct {
        const char* name;
        std::function<void()> change;
        Repaint repaint;
    } cases[] = {
        {"Value", [&] { m_context.setProperty(L"Value", 3.0); }, {false, true}},
        // With the trace off the lowest and highest readings change nothing that shows.
        {"LowestValue", [&] { m_context.setProperty(L"Low", 2.0); }, {false, false}},
        {"HighestValue", [&] { m_context.setProperty(L"High", 4.0); }, {false, false}},
        {"ShowPersistence", [&] { m_context.setProperty(L"Persist", true); }, {false, true}},
        {"ScaleMin", [&] { m_context.setProperty(L"Min", 1.0); }, {true, true}},
        {"ScaleMax", [&] { m_context.setProperty(L"Max", 9.0); }, {true, true}},
        {"NeedleFormatter",
         [&] { m_context.setProperty(L"Formatter", Ui::NumberFormatter()); },
         {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repaintOf(c.change), c.repaint);
    }
}

}  // namespace
