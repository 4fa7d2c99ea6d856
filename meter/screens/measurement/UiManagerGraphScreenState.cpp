/*
 * Adds to the base's readings what a graph needs: the smallest and largest value, and a scale
 * window that can be narrower than the screen's scale. newReading lets the base send the value,
 * then feeds it to m_extremes and m_window and sends their parameters when either asks for it.
 * Both hold state that the view only mirrors, so show, the log display and a reset must put state
 * and view back together. The line graph and the pulse chart supply the span command and their own
 * reset.
 */
#include "meter/screens/measurement/UiManagerGraphScreenState.h"

#include <cmath>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/ui/ScreenNames.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT resetText = 10131;
constexpr UINT fullRateText = 10137;
constexpr UINT halfRateText = 10136;
constexpr UINT tenthRateText = 10135;

// The durations a line graph cycles through and their labels.
struct DurationChoice {
    int seconds;
    UINT label;
};
// The first entry is also the line graph's default, which its reset returns to.
constexpr DurationChoice durations[] = {{20, 10132}, {60, 10133}, {240, 10134}};

constexpr int binCounts[] = {10, 20, 50, 100};

// Steps through a table and wraps at its end: a bin count of 50 gives 100, and 100 gives 10, since
// (3 + 1) % 4 is 0. A value the table does not hold starts again at the first entry.
template <class T, std::size_t N, class Key>
const T& nextOf(const T (&choices)[N], Key key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (key(choices[i])) {
            return choices[(i + 1) % N];
        }
    }
    return choices[0];
}

}  // namespace

UiManagerGraphScreenState::UiManagerGraphScreenState(UiManager& manager, int screen, int kind)
    : UiManagerMeasurementScreenState(manager), m_screen(screen), m_kind(kind) {}

// The exponents come first because the scale labels are formatted with them, and a changed
// exponent drops the base's zoom, which moves the scale that prepareGraph hands to the window.
void UiManagerGraphScreenState::show() {
    refreshRangeExponents();
    prepareGraph();
    Params params;
    fillScreenParams(params);
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::ResetCommand, resetCommand()));
    addGraphCommands(params);
    sendScreen(m_screen, std::move(params));
    ParameterStore::setInt(ParameterId::measurementScreen, m_kind, true);
}

// Does the part of show that changes state; fillLogDisplayParams then only adds parameters and
// leaves out the Reset command that show adds.
void UiManagerGraphScreenState::prepareLogDisplay() {
    refreshRangeExponents();
    prepareGraph();
}

void UiManagerGraphScreenState::fillLogDisplayParams(Params& params) {
    fillScreenParams(params);
    addGraphCommands(params);
}

// fillScreenParams sends the screen's own scale, so the window is put on the same limits.
// Otherwise the next reading would be followed from a window the view no longer shows.
void UiManagerGraphScreenState::prepareGraph() {
    m_extremes.reset();
    m_window.showScale(scaleMinimum(), scaleMaximum());
}

void UiManagerGraphScreenState::addGraphCommands(Params& params) {
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::ZoomRateCommand, zoomRateCommand()));
    params.push_back(spanCommand());
    params.push_back(ScreenParamValue::fromString(ScreenKey::ReadingsWithUnitsPlaceholder,
                                                  joined(readingPlaceholder())));
    params.push_back(ScreenParamValue::fromString(ScreenKey::MinText, Ui::UiString()));
    params.push_back(ScreenParamValue::fromString(ScreenKey::MaxText, Ui::UiString()));
}

// The window is left to the caller, which has to put it on the screen's scale, because
// fillScreenParams sends that scale to the view.
UiManagerGraphScreenState::Params UiManagerGraphScreenState::resetParams() {
    m_extremes.reset();
    Params params;
    fillScreenParams(params);
    params.push_back(ScreenParamValue::fromString(ScreenKey::MinText, Ui::UiString()));
    params.push_back(ScreenParamValue::fromString(ScreenKey::MaxText, Ui::UiString()));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::ResetDisplay, true));
    return params;
}

void UiManagerGraphScreenState::newReading() {
    UiManagerMeasurementScreenState::newReading();
    const double value = graphicReading().value;
    // A reading that is no finite number is still sent by the base, but must not become an extreme
    // or move the window.
    if (!std::isfinite(value)) {
        return;
    }
    // Minimum and maximum are sent as a pair even if just one moved; the first reading after a
    // reset sets them both.
    if (m_extremes.add(value)) {
        sendParams({
            ScreenParamValue::fromString(ScreenKey::MinText, extremeText(m_extremes.minimum())),
            ScreenParamValue::fromString(ScreenKey::MaxText, extremeText(m_extremes.maximum())),
        });
    }
    // The scale parameters go out only when the window had to move, not with each reading.
    if (m_window.follow(value, scaleMinimum(), scaleMaximum())) {
        Params params;
        addWindowParams(params);
        sendParams(std::move(params));
    }
}

Ui::Command UiManagerGraphScreenState::resetCommand() {
    return command(StringManager::loadString(resetText), [this] { reset(); });
}

// The label shows the rate in force, not the next one. The exact comparison needs rates of exactly
// 1.0 and 0.5; whatever else the window holds gets the tenth label.
Ui::Command UiManagerGraphScreenState::zoomRateCommand() {
    const UINT label = m_window.rate() == 1.0   ? fullRateText
                       : m_window.rate() == 0.5 ? halfRateText
                                                : tenthRateText;
    return command(StringManager::loadString(label), [this] { cycleZoomRate(); });
}

void UiManagerGraphScreenState::cycleZoomRate() {
    // Must precede the command built below, whose label is read from the window's rate.
    m_window.cycleRate(scaleMinimum(), scaleMaximum());
    Params params{ScreenParamValue::fromCommand(ScreenKey::ZoomRateCommand, zoomRateCommand())};
    // Back at 100 % the graph shows the screen's scale again; a narrower rate centres its window
    // on the reading, or waits for a reading that is a number.
    if (m_window.rate() == 1.0 ||
        m_window.centre(graphicReading().value, scaleMinimum(), scaleMaximum())) {
        addWindowParams(params);
    }
    // With no centre to be found only the new label is sent, and the graph keeps its scale until
    // newReading moves the window.
    sendParams(std::move(params));
}

// Labels and numbers come from the window and not from scaleMinimum and scaleMaximum, which know
// nothing of the zoom rate.
void UiManagerGraphScreenState::addWindowParams(Params& params) const {
    params.push_back(ScreenParamValue::fromString(ScreenKey::ScaleMinText, scaleLabel(m_window.minimum())));
    params.push_back(ScreenParamValue::fromString(ScreenKey::ScaleMaxText, scaleLabel(m_window.maximum())));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ScaleMin, m_window.minimum()));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ScaleMax, m_window.maximum()));
}

// NaN stands for no extreme yet and gives the same empty text that a reset sends. The extremes are
// stored as numbers, so the text takes the exponent in force when it is sent.
std::wstring UiManagerGraphScreenState::extremeText(double value) const {
    return std::isnan(value) ? std::wstring() : joined(formatReading(value));
}

UiManagerLineGraphScreenState::UiManagerLineGraphScreenState(UiManager& manager)
    : UiManagerGraphScreenState(manager, Ui::lineGraphScreen, UiManager::lineGraph) {}

// A duration missing from the table would get the first label, in step with nextOf, which also
// falls back to the first entry.
Ui::ScreenParam UiManagerLineGraphScreenState::spanCommand() {
    UINT label = durations[0].label;
    for (const DurationChoice& choice : durations) {
        if (choice.seconds == m_duration) {
            label = choice.label;
        }
    }
    return ScreenParamValue::fromCommand(
        ScreenKey::DurationCommand,
        command(StringManager::loadString(label), [this] { cycleDuration(); }));
}

// The new duration is stored before spanCommand reads it for the label. From 20 s the presses give
// 60, 240 and 20 again.
void UiManagerLineGraphScreenState::cycleDuration() {
    m_duration = nextOf(durations, [this](const DurationChoice& c) { return c.seconds == m_duration; })
                     .seconds;
    sendParams({spanCommand(), ScreenParamValue::fromDouble(ScreenKey::Duration, m_duration)});
}

// Unlike the pulse chart, this also takes the span back to its first choice, so the zoom-rate and
// span commands are sent again with their new labels.
void UiManagerLineGraphScreenState::reset() {
    m_window.reset(scaleMinimum(), scaleMaximum());
    m_duration = durations[0].seconds;
    // Must follow the window's reset only in so far as the command below reads the window's rate;
    // the extremes are emptied in here.
    Params params = resetParams();
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::ZoomRateCommand, zoomRateCommand()));
    params.push_back(spanCommand());
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::Duration, m_duration));
    sendParams(std::move(params));
}

UiManagerPulseChartScreenState::UiManagerPulseChartScreenState(UiManager& manager)
    : UiManagerGraphScreenState(manager, Ui::pulseChartScreen, UiManager::pulseChart) {}

// The label is the bare number, so it needs no text from the string table.
Ui::ScreenParam UiManagerPulseChartScreenState::spanCommand() {
    return ScreenParamValue::fromCommand(
        ScreenKey::BinCountCommand,
        command(std::to_wstring(m_binCount), [this] { cycleBinCount(); }));
}

void UiManagerPulseChartScreenState::cycleBinCount() {
    // The display is told the new count in the same message as the label, so the two cannot differ
    // on the screen.
    m_binCount = nextOf(binCounts, [this](int count) { return count == m_binCount; });
    sendParams({spanCommand(), ScreenParamValue::fromDouble(ScreenKey::BinCount, m_binCount)});
}

void UiManagerPulseChartScreenState::reset() {
    // The zoom rate and the bin count stay; the graph returns to the screen's scale.
    m_window.showScale(scaleMinimum(), scaleMaximum());
    sendParams(resetParams());
}
