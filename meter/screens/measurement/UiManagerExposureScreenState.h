#pragma once
// The screens of the head's accumulating measuring modes. The exposure screen runs an exposure
// and stops it by itself after a chosen time or pulse count, correcting the final figures back to
// the exact limit; the dosage screen runs a dose of at most one hour and shows the live reading
// while it runs. A run that the host started is never stopped by the screens.

#include <optional>

#include "meter/head/HeadPulse.h"
#include "meter/screens/measurement/ExposureStop.h"
#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

// What the two screens share: a run that was stopped keeps its final figures on the screen until
// the next start, whatever the head sends after it (lines it sent before it paused, the zeros of
// a cleared run, a silence), also when the host had started it. The sum of the run stays shown
// when the head's settings are published anew (after a power cycle of the head, say), which
// redraws the reading.
class UiManagerAccumulatingScreenState : public UiManagerMeasurementScreenState {
public:
    // A head fallen silent (switched off, say) adds nothing: the run's sum stays beside its time
    // and pulses, which stand still, rather than going as a live reading's would.
    void newDisplayReading() override;
    void fillScreenParams(Params& params) override;

protected:
    using UiManagerMeasurementScreenState::UiManagerMeasurementScreenState;

    // A stopped run shows the sum of its last record, as the head reported it.
    void setStopped(bool stopped) { m_stopped = stopped; }
    bool showsNews() const { return !m_stopped; }
    // The sum of a run as the reading shows it.
    void addSumParams(Params& params, double sum) const;
    // The sum of the run's last record, the run's final one once it stopped.
    void addFinalSum(Params& params) const;
    // The record whose figures the screen shows, or none once they were cleared.
    void setShownRecord(std::optional<HeadPulse> record) { m_shownRecord = std::move(record); }
    // A run not yet started, as both screens show it before Start: no time, no pulses, no sum.
    void addUnstartedRunParams(Params& params) const;

private:
    bool m_stopped = false;
    std::optional<HeadPulse> m_shownRecord;
};

class UiManagerExposureScreenState : public UiManagerAccumulatingScreenState {
public:
    explicit UiManagerExposureScreenState(UiManager& manager);

    void show() override;
    void newReading() override;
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
    // Clears the head's run: the next record begins a run of its own.
    void initRun();

    bool m_running = false;
    // The machine's: it outlives the screen.
    Exposure::StopRule& m_rule;
    // The run's last record of figures, which a limit falls after.
    HeadPulse m_lastRecord;
};

class UiManagerDosageScreenState : public UiManagerAccumulatingScreenState {
public:
    explicit UiManagerDosageScreenState(UiManager& manager)
        : UiManagerAccumulatingScreenState(manager) {}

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
