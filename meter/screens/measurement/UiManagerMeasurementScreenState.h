#pragma once
// The base of every screen that shows live readings of the measuring head. Entering the screen
// starts the measurement and leaving it stops it, so readings, statistics, offsets and the zoom
// belong to the visit. The base turns the mediator's reading events into screen parameters,
// builds the parameters every measurement view shares (reading, units, status, scale, offsets,
// the function summary, the sensor settings menu), owns the Zoom, Offset and dB Offset commands,
// and leaves the screen when the head's measuring mode no longer fits it. Main thread.

#include <array>
#include <optional>
#include <string>

#include <boost/optional.hpp>

#include "meter/core/FormattedNumber.h"
#include "meter/head/HeadReading.h"
#include "meter/screens/UiManagerState.h"
#include "meter/screens/measurement/ReadingFormat.h"
#include "meter/screens/measurement/ScaleArithmetic.h"
#include "meter/statistics/StatisticsSnapshot.h"

class UiManagerMeasurementScreenState : public UiManager::State {
public:
    void enter() override;
    void exit() override;
    void newReading() override;
    void newDisplayReading() override;
    void frequencyChanged() override;
    void energyReadyChanged() override;
    void measurementSettingsChanged() override;
    void sensorChanged() override;

    // Sends the scale again after a settings change or a zoom.
    virtual void resetTracking();
    // Appends the parameters every measurement view shares.
    virtual void fillScreenParams(Params& params);

    // The measuring mode the head is in now: the mode setting's value at its current index; none
    // without a mode setting (or with an index outside its list).
    static std::optional<std::int32_t> headMeasuringMode(UiManagerOutInterface& out);


protected:
    explicit UiManagerMeasurementScreenState(UiManager& manager);

    // What the log display of this screen takes from it (UiManagerLogDisplayScreenState): the
    // preparation before its parameters are built, the parameters, and the reset when a new log
    // run starts, which either adds to the prepared message or sends its own.
    virtual void prepareLogDisplay() { refreshRangeExponents(); }
    virtual void fillLogDisplayParams(Params& params) { fillScreenParams(params); }
    virtual void resetForNewRun(Params& prepared) { static_cast<void>(prepared); }

    // The formatter of the display mode in force, at the current range's exponent.
    ReadingFormat readingFormat() const;
    FormattedNumber formatReading(double value,
                                  ReadingFormat::Style style = ReadingFormat::rangeStyle) const;
    FormattedNumber readingPlaceholder() const;
    std::wstring scaleLabel(double value) const;
    // A raw head value at the display exponent of the current range's raw full scale.
    FormattedNumber formatAtRawExponent(double value) const;
    double readingLevel(double value) const;
    double scaleMinimum() const;
    double scaleMaximum() const;
    // The exponents of the current range; a change of decade ends the zoom.
    void refreshRangeExponents();
    void sendScale();
    void toggleZoom();

    Ui::Command zoomCommand();
    Ui::Command offsetCommand();
    // Only in the dBm display mode.
    boost::optional<Ui::Command> dbOffsetCommand();
    void sendOffsetParams();

    // The measurement stops while the screen stays (a log display whose run has ended): the
    // scale stands still as it was, the reading shown becomes `reading` (the log's last row; no
    // reading without one) and the statistics `statistics` (those of the log's rows), and the
    // zoom works on them, until resumeMeasurement starts the measurement again.
    void stopMeasurementHoldingFigures(const std::optional<HeadReading>& reading,
                                       const StatisticsSnapshot& statistics);
    void resumeMeasurement();

    // The reading the bar, needle and graph show (the latest) and the one the number shows (the
    // average while averaging); both are the held reading while the measurement is stopped.
    HeadReading graphicReading() const;
    HeadReading displayReading() const;
    // The measurement's statistics, or the held ones while it is stopped.
    StatisticsSnapshot shownStatistics() const;

    // "GraphicReading" 0: the reading a new log run starts from on the bar-graph, numeric and
    // pass/fail displays.
    static Ui::ScreenParam zeroGraphicReading();

    // The pass/fail screen colours the reading by its verdict instead of the reading level.
    void setShowReadingLevel(bool show) { m_showReadingLevel = show; }

    int rangeExponent() const { return m_rangeExponent; }
    std::int32_t measuringMode() const { return m_measuringMode; }

private:
    void addOffsetParams(Params& params);
    void addFunctionParams(Params& params);
    void toggleOffset();
    void toggleDbOffset();
    // After an offset change: the offsets, both readings and the rebuilt command.
    void refreshAfterOffset(Ui::ScreenParam command);

    bool m_showReadingLevel = false;
    int m_rangeExponent = 0;
    int m_rawRangeExponent = 0;
    std::int32_t m_measuringMode = 1;
    std::optional<ZoomLimits> m_zoom;
    // The unzoomed scale, the reading and the statistics of a stopped measurement; none while
    // it runs.
    struct HeldFigures {
        ZoomLimits scale;
        HeadReading reading;
        StatisticsSnapshot statistics;
    };
    std::optional<HeldFigures> m_held;
    std::array<double, 3> m_levelLimits{0.30, 0.60, 0.90};
};

// The text of a formatted number: its value text followed directly by its unit.
inline std::wstring joined(const FormattedNumber& number) {
    return number.value + number.unit;
}
