#pragma once
// The views that the golden-picture tests show, each with the state it is shown in, for tests
// that show the same views once more in another way (in another language). Each view starts from
// a rig built with its options, after the power manager's first evaluation (so that the battery
// symbol shows) and with a fixed free space on the removable disk.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "meter/screens/tests/ScreenRig.h"

namespace screentest {

struct GoldenView {
    std::string name;
    std::function<RigOptions()> options;
    std::function<void(ScreenRig&)> show;
};

// Test names print the view's name, not its bytes.
inline void PrintTo(const GoldenView& view, std::ostream* out) { *out << view.name; }

// The rows of a table of views that have a name, options and a way to show them.
template <class Views>
std::vector<GoldenView> goldenViewsOf(const Views& views) {
    std::vector<GoldenView> shown;
    for (const auto& view : views) {
        shown.push_back({view.name, view.options, view.show});
    }
    return shown;
}

// The system, settings and calibration views (GoldenScreensTest.cpp).
std::vector<GoldenView> systemGoldenViews();
// The measurement and log views (MeasurementGoldenTest.cpp).
std::vector<GoldenView> measurementGoldenViews();

}  // namespace screentest
