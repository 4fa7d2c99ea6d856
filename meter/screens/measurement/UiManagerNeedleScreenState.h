#pragma once
// The needle screen: the live reading on an analogue gauge over the current range's scale, with a
// persistence mode that keeps the smallest and largest reading since it was switched on (every
// reading, also those that come and go between two refreshes of the gauge). The
// gauge's labels are drawn on the display thread by a formatter that carries its own copy of
// what a label needs, so it stays valid after this state is gone.

#include <utility>

#include "meter/screens/measurement/ReadingExtremes.h"
#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

class UiManagerNeedleScreenState : public UiManagerMeasurementScreenState {
public:
    explicit UiManagerNeedleScreenState(UiManager& manager)
        : UiManagerMeasurementScreenState(manager) {}

    void show() override;
    void readingArrived() override;
    void newReading() override;
    void resetTracking() override;
    void fillScreenParams(Params& params) override;

private:
    Ui::ScreenParam labelFormatterParam() const;
    Ui::Command persistCommand();
    void togglePersist();
    // The scale the gauge shows (minimum, maximum).
    std::pair<double, double> shownScale() const;
    // The range setting's AUTO entry is selected: the head chooses the range it measures on.
    bool onAutoRange() const;
    // Takes a reading into the extremes while persistence is on.
    void track(double value);
    void sendMinMax();

    bool m_persist = false;
    ReadingExtremes m_extremes;
    // The extremes moved since they were last sent.
    bool m_extremesUnsent = false;
    // The scale the extremes were taken on, and the full scale of the range it belongs to.
    std::pair<double, double> m_trackedScale;
    double m_trackedFullScale = 0.0;
};
