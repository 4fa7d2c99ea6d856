#pragma once
// The numeric screen: the reading as a large number with the running statistics of the
// measurement below it (maximum, minimum, average, deviation, out-of-range and reading counts),
// collected while the screen is shown and restarted by Reset.

#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

class UiManagerNumericScreenState : public UiManagerMeasurementScreenState {
public:
    explicit UiManagerNumericScreenState(UiManager& manager)
        : UiManagerMeasurementScreenState(manager) {}

    void enter() override;
    void exit() override;
    void show() override;
    void newDisplayReading() override;
    void sensorChanged() override;

protected:
    // The common parameters, Reset, the statistics placeholder and "ShowTotal".
    void fillNumericParams(Params& params);
    void resetStatistics();

    void fillLogDisplayParams(Params& params) override { fillNumericParams(params); }
    void resetForNewRun(Params& prepared) override { prepared.push_back(zeroGraphicReading()); }

private:
    bool showTotal();
};
