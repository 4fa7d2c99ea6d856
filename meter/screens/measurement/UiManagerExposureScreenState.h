#pragma once
// The screens of the head's accumulating measuring modes. The exposure screen runs an exposure
// and stops it by itself after a chosen time or pulse count, correcting the final figures back to
// the exact limit; the dosage screen runs a dose of at most one hour and shows the live reading
// while it runs. A run that the host started is never stopped by the screens.

#include "meter/head/HeadPulse.h"
#include "meter/screens/measurement/ExposureStop.h"
#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

class UiManagerExposureScreenState : public UiManagerMeasurementScreenState {
public:
    explicit UiManagerExposureScreenState(UiManager& manager);

    void show() override;
    void newPulse() override;

private:
    Ui::ScreenParam startStopCommand();
    void startStop();
    void reset();
    void selectManual();
    void selectTimeout(std::size_t row);
    void selectPulses(std::size_t position);
    void sendStopMethod();
    void addStopMethodParams(Params& params) const;

    bool m_running = false;
    Exposure::StopRule m_rule;
    HeadPulse m_lastRecord;
};

class UiManagerDosageScreenState : public UiManagerMeasurementScreenState {
public:
    explicit UiManagerDosageScreenState(UiManager& manager)
        : UiManagerMeasurementScreenState(manager) {}

    void show() override;
    void newReading() override;
    void newPulse() override;

private:
    Ui::ScreenParam startStopCommand();
    void startStop();

    bool m_running = false;
    bool m_overSeen = false;
    bool m_showReadings = false;
};
