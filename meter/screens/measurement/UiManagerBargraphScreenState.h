#pragma once
// The bar-graph screen: the live reading as a bar against the scale of the current range. All of
// its behaviour is the measurement base's; it remembers itself as the measurement screen to come
// back to.

#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

class UiManagerBargraphScreenState : public UiManagerMeasurementScreenState {
public:
    explicit UiManagerBargraphScreenState(UiManager& manager)
        : UiManagerMeasurementScreenState(manager) {}

    void show() override;

protected:
    void resetForNewRun(Params& prepared) override { prepared.push_back(zeroGraphicReading()); }
};
