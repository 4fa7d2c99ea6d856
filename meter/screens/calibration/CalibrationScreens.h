#pragma once
// The calibration screens: the choice of procedure, and the screens that carry one out.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "meter/core/StringManager.h"
#include "meter/screens/UiManagerState.h"
#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

// The calibration procedures, in table order: the factor slot of each, the key that tells the
// script the head offers it, the key of its selection command, the string id of its label and the
// measuring mode its factor is measured in.
struct CalibrationProcedure {
    // The head's factor of the procedure; null when the head does not offer it.
    CalibrationFactor* (*factor)(const CalibrationFactors&);
    const std::wstring* availableKey;
    const std::wstring* selectKey;
    UINT label;
    // 0 for the response procedure, which has a screen of its own.
    std::int32_t mode;

    static const std::array<CalibrationProcedure, 7>& table();
    static constexpr int response = 3;
    static constexpr int count = 7;
};

class UiManagerCalibrationOptionsScreenState : public UiManager::State {
public:
    explicit UiManagerCalibrationOptionsScreenState(UiManager& manager)
        : State(manager, UiManager::calibrationOptions) {}
    void show() override;

private:
    void onContinue();

    std::optional<int> m_selectedProcedure;
};

// A measurement screen bound to one procedure and its factor. It holds the head on a fixed range,
// stays on the screen when the head's settings change, and on leaving writes the reference factor
// back to the head when the head's factor no longer matches it, so that a factor only tried is
// never left behind.
class UiManagerCalibrationBase : public UiManagerMeasurementScreenState {
public:
    // The edited factor is composed again from its digits and shown.
    void screenParamChanged(const FromUiModule::ScreenParamChanged& message) override;
    void enter() override;
    void exit() override;
    void show() override;
    void sensorChanged() override;
    // The head holds the factor it held before the save: that one is the reference again, so
    // that it is shown in force and leaving writes back nothing the head did not keep.
    void factorNotSaved() override;

protected:
    UiManagerCalibrationBase(UiManager& manager, int procedure);

    // The head's factor of this screen's procedure; null when the head does not offer it. Read
    // from the factor block each time, so a new head never leaves a stale pointer here.
    CalibrationFactor* factor() const;
    // The value itself without a factor of this procedure.
    double nearestFactorTheHeadTakes(double value) const;
    // Sends the factor and has the head keep it; the reference becomes the saved factor. False
    // when there is nothing to send: no factor of this procedure, or no number.
    bool saveFactor(double value);
    // The edited factor and its digits together, so that an edit of any other bound value, which
    // composes the factor from the digits again, never finds digits of another factor.
    void setAdjustedFactor(double value);
    // The digits of the edited factor, from m_adjustedFactor, as editable parameters.
    void addAdjustedFactorEditor(Params& params);
    // The edited factor as its text shows it.
    Ui::ScreenParam adjustedFactorParam() const;
    // The edited factor's text and the sensitivity it implies.
    void addAdjustedFactorTexts(Params& params) const;
    // Whether the screen says that the head did not take the last save; with the word goes the
    // factor in force (the reference).
    void sayFactorNotSaved(bool notSaved);
    // The flag as every sending of the screen carries it.
    Ui::ScreenParam factorNotSavedParam() const;
    // The head's own reading, as the factors are measured: at the range's raw full scale in the
    // head's unit, whatever function the measurement screens apply; blank for a reading the head
    // did not give as a value.
    FormattedNumber rawReadingOf(const HeadReading& reading) const;
    // The reading the screen comes with and the room it is sized for, in place of the measurement
    // screens' ones: a reference in force there shows a bare ratio, sized without a unit, where
    // these screens show a figure with its prefix and unit.
    void addRawReadingParams(Params& params, const HeadReading& reading) const;

    // The head did not take the last save; until the next one the screen says so.
    bool m_factorNotSaved = false;
    // Factors the head holds in units of 1/10000: two values are the same factor when they fall
    // on the same unit; two missing factors are the same too.
    static bool sameFactor(double a, double b);
    static std::wstring factorText(double value);
    static std::wstring sensitivityText(double value);

    int m_procedure;
    double m_sensitivity = 0;
    double m_referenceFactor = 0;
    double m_adjustedFactor = 0;
    double m_adjustedBeforeDot = 0;
    double m_adjustedAfterDot = 0;

private:
    // An auto-range entry selected: the head goes to its range number 0.
    void holdFixedRange();
    // Whether the digit an edit changed went round from one end of its field to the other (Up on
    // a 9, Down on a 0); the digits before the edit are given.
    bool wrappedRound(double beforeDot, double afterDot) const;
};

// Shows the current factor (and the thermopile's sensitivity), edits it to four decimals with the
// reading as it would read with the edited factor, and saves it to the head.
class UiManagerCalibrateFactorScreenState : public UiManagerCalibrationBase {
public:
    UiManagerCalibrateFactorScreenState(UiManager& manager, int procedure)
        : UiManagerCalibrationBase(manager, procedure) {}
    void show() override;
    void newDisplayReading() override;
    void fillScreenParams(Params& params) override;
    // The screen says that the head did not take the factor, in place of the reading with it.
    void factorNotSaved() override;

private:
    // Save: the word of a save the head did not take goes, and the edited factor is saved.
    void save();
    // The factor editor closed: Enter keeps the factor it shows, Cancel brings back the one shown
    // when it opened.
    void keepEditedFactor();
    void cancelFactorEdit();

    // "New factor:" as it stood when the editor opened.
    double m_confirmedFactor = 0;
    // The factor the user entered last; none before the first Enter in the editor, when "New
    // factor:" is the factor in force.
    std::optional<double> m_entry;
};

// The guided procedure for the response factor: a second of readings averaged, the factor edited,
// tried on the head against a line graph for twenty seconds, and saved on Finish. One state shows
// the five screens of its steps in turn.
class UiManagerCalibrateResponseScreenState : public UiManagerCalibrationBase {
public:
    explicit UiManagerCalibrateResponseScreenState(UiManager& manager)
        : UiManagerCalibrationBase(manager, CalibrationProcedure::response) {}
    void enter() override;
    void show() override;
    void newReading() override;
    void newDisplayReading() override;
    void fillScreenParams(Params& params) override;
    void sensorChanged() override;
    // The head did not take what Finish sent: the last step says so, with the factor in force.
    void factorNotSaved() override;

private:
    void goToStep(int step);
    void startScaling();
    void tryFactor();
    void finish(double factor);
    // The head's settings were read: they may show it holding the factor Finish sent.
    void takeUpSavedFactor();
    Ui::Command stepCommand(UINT label, int step);

    int m_step = 1;
    double m_average = 0;
    std::int32_t m_sampleCount = 0;
    std::wstring m_scaledValueText;
    std::int64_t m_clockStart = 0;
    bool m_restartClock = false;
    bool m_scaling = false;
    bool m_frozen = false;
    // The factor Finish sent, until the head is read holding it.
    std::optional<double> m_awaitedFactor;
    // The head holds the factor Finish sent; the last step says so.
    bool m_factorSaved = false;
};
