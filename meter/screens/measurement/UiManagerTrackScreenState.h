#pragma once
// The measurement screens of a beam-position head (the Track measuring mode): the position screen
// shows where the spot lies, with centring on the present position; the stability screen samples
// the position once per period and shows its history and statistics. Both plot over the X and Y
// distances the head reports. Positions are in millimetres.

#include <limits>

#include "meter/screens/measurement/StabilitySampler.h"
#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

class UiManagerTrackScreenState : public UiManagerMeasurementScreenState {
public:
    // The common parameters, the plot's scales and the placeholder of the position texts.
    void fillScreenParams(Params& params) override;

protected:
    using UiManagerMeasurementScreenState::UiManagerMeasurementScreenState;
};

class UiManagerPositionScreenState : public UiManagerTrackScreenState {
public:
    explicit UiManagerPositionScreenState(UiManager& manager) : UiManagerTrackScreenState(manager) {}

    void show() override;
    void newDisplayReading() override;
    void newPositionReading() override;
    void fillScreenParams(Params& params) override;

protected:
    void fillLogDisplayParams(Params& params) override;
    void addCenterParams(Params& params);

private:
    // The head's position, relative to the centre while centring is on.
    PositionReading centredPosition();
    void toggleCenter();

    bool m_centerOn = false;
    bool m_hasSize = false;
    double m_centerX = std::numeric_limits<double>::quiet_NaN();
    double m_centerY = std::numeric_limits<double>::quiet_NaN();
};

class UiManagerStabilityScreenState : public UiManagerTrackScreenState {
public:
    explicit UiManagerStabilityScreenState(UiManager& manager) : UiManagerTrackScreenState(manager) {}

    void show() override;
    void newPositionReading() override;
    // Back to no sample, a period of one second and empty statistics.
    void reset();

protected:
    void fillLogDisplayParams(Params& params) override;
    void resetForNewRun(Params&) override { reset(); }
    void addStabilityParams(Params& params);

private:
    void setPeriod(int seconds);
    Ui::ScreenParam periodCaption() const;
    // The sample count, the elapsed time, the latest position and the statistics.
    void addStatistics(Params& params, double x, double y) const;

    StabilitySampler m_sampler;
};
