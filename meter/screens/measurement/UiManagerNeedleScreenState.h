#pragma once
// The needle screen: the live reading on an analogue gauge over the current range's scale, with a
// persistence mode that keeps the smallest and largest reading since it was switched on. The
// gauge's labels are drawn on the display thread by a formatter that carries its own copy of
// what a label needs, so it stays valid after this state is gone.

#include "meter/screens/measurement/ReadingExtremes.h"
#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

class UiManagerNeedleScreenState : public UiManagerMeasurementScreenState {
public:
    explicit UiManagerNeedleScreenState(UiManager& manager)
        : UiManagerMeasurementScreenState(manager) {}

    void show() override;
    void newReading() override;
    void resetTracking() override;
    void fillScreenParams(Params& params) override;

private:
    Ui::ScreenParam labelFormatterParam() const;
    Ui::Command persistCommand();
    void togglePersist();
    void sendMinMax();

    bool m_persist = false;
    ReadingExtremes m_extremes;
};
