#pragma once
// What the line-graph and pulse-chart screens share: the display element plots every reading the
// base sends; the screen keeps the smallest and largest reading, a zoom rate that narrows the
// graph's scale to a window around the reading, a Reset, and a time span or bin count that each
// screen cycles in its own way.

#include "meter/screens/measurement/ReadingExtremes.h"
#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

class UiManagerGraphScreenState : public UiManagerMeasurementScreenState {
public:
    void show() override;
    void newReading() override;

protected:
    // `screen` is the view shown, `kind` the measurement screen it remembers.
    UiManagerGraphScreenState(UiManager& manager, int screen, int kind);

    // No minimum or maximum, the graph at the screen's scale.
    void prepareGraph();
    // The zoom rate and span commands, the placeholder and the empty minimum and maximum.
    void addGraphCommands(Params& params);
    // The common parameters, emptied minimum and maximum and a cleared graph.
    Params resetParams();

    // The command that cycles the span (duration or bin count), labelled with the one in force.
    virtual Ui::ScreenParam spanCommand() = 0;
    virtual void reset() = 0;

    void prepareLogDisplay() override;
    void fillLogDisplayParams(Params& params) override;
    void resetForNewRun(Params&) override { reset(); }

    Ui::Command resetCommand();
    Ui::Command zoomRateCommand();

    ReadingExtremes m_extremes;
    GraphWindow m_window;

private:
    void cycleZoomRate();
    void addWindowParams(Params& params) const;
    std::wstring extremeText(double value) const;

    int m_screen;
    int m_kind;
};

class UiManagerLineGraphScreenState : public UiManagerGraphScreenState {
public:
    explicit UiManagerLineGraphScreenState(UiManager& manager);

protected:
    Ui::ScreenParam spanCommand() override;
    void reset() override;

private:
    void cycleDuration();

    int m_duration = 20;
};

class UiManagerPulseChartScreenState : public UiManagerGraphScreenState {
public:
    explicit UiManagerPulseChartScreenState(UiManager& manager);

protected:
    Ui::ScreenParam spanCommand() override;
    void reset() override;

private:
    void cycleBinCount();

    int m_binCount = 50;
};
