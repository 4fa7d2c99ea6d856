#pragma once
// The base of every screen state. One object of a derived class exists for the screen the display
// shows; UiManager makes it, keeps it current, and frees it after the next screen replaced it.
//
// A derived state passes its screen group to this constructor and builds its screen in show()
// (as a rule a ToUiModule::SetScreen sent with sendNewScreen). It offers commands by registering
// callbacks with addCommand and sending their indexes in Ui::Command parameters; it offers
// editable numbers through bindEditable, so that only its own registered variables can be
// written by a display answer. The list of commands only grows while the state lives: a screen
// built again registers its callbacks again under new indexes, and the old ones stay callable.
//
// A callback that changes the state (every go-to operation does) does nothing with its state
// afterwards; the replaced state stays alive until the outermost call into UiManager returns.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meter/log/LogStatus.h"
#include "meter/screens/EditableValues.h"
#include "meter/screens/UiManager.h"
#include "meter/screens/UiManagerOutInterface.h"
#include "meter/ui/FromUiModule.h"
#include "meter/ui/ScreenParam.h"
#include "meter/ui/ToUiModule.h"

class UiManager::State : public FromUiModule::Message::Handler {
public:
    using Params = std::vector<Ui::ScreenParam>;

    virtual ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The display's answers.
    // Writes "Pressed Power"; nothing else.
    void handlePowerKeyHold(const FromUiModule::PowerKeyHold& message) override;
    // Writes the edited value into its bound variable, then sends the settings menu's validity
    // flags.
    void screenParamChanged(const FromUiModule::ScreenParamChanged& message) override;
    // Runs the command of the index; -1, and an index the list does not hold, run nothing.
    void commandSelected(const FromUiModule::CommandSelected& message) override;
    // Goes to the state of the screen the script asked for; screens reached only from the states
    // themselves, and numbers outside the table, change nothing.
    void setScreenRequest(const FromUiModule::SetScreenRequest& message) override;

    // Called by UiManager right after the state became current (the default shows the screen),
    // and right before it is replaced.
    virtual void enter();
    virtual void exit();
    virtual void show() = 0;

    // Instrument events; most screens ignore them. readingArrived comes with every reading,
    // newReading with the graphic refresh that follows some of them.
    virtual void readingArrived() {}
    virtual void newReading() {}
    virtual void newDisplayReading() {}
    virtual void frequencyChanged() {}
    virtual void energyReadyChanged() {}
    virtual void newPositionReading() {}
    virtual void logStatusChanged(LogStatus status, std::int32_t state);
    virtual void newPulse() {}
    virtual void measurementSettingsChanged() {}
    virtual void sensorChanged() {}
    // The head did not take the factor a calibration screen had it save.
    virtual void factorNotSaved() {}
    // Sends "PowerStatus" so the battery symbol of every screen follows the power manager.
    virtual void powerStatusChanged();
    // Only the zeroing screen starts, aborts and saves a zeroing; any other screen writes a
    // message line and ignores the event (the host may save a zeroing after the user left).
    virtual void zeroingStarted();
    virtual void abortStarted();
    virtual void zeroingCompleted();
    virtual void zeroingFailed();
    virtual void zeroingSaved();
    virtual void initializationMessage(const std::wstring& text);

    // The go-to operations: each makes a new state of its screen and changes to it, so each is
    // the last thing its caller does with this state. A state can register one as a command.
    void goToMeasurementScreen();
    void goToInitializationScreen();
    void goToCalibrationDueScreen();
    void goToZeroScreen();
    void goToBatteryScreen();
    void goToBargraphScreen();
    void goToNeedleScreen();
    void goToPositionScreen();
    void goToLineGraphScreen();
    void goToStabilityScreen();
    void goToExposureScreen();
    void goToDosageScreen();
    void goToDiagnosticScreen();
    void goToLcdScreen();
    void goToInternalScreen();
    void goToInstrumentSettingsScreen();
    void goToDisplaySettingsScreen();
    void goToSensorSettingsScreen();
    void goToFunctionSettingsScreen();
    void goToCalibrationOptionsScreen();
    void goToCalibrateFactorScreen(int calibrationKind);
    void goToCalibrateResponseScreen();
    void goToPcControlScreen();
    void goToLogSettingsScreen();
    void goToLogFilesScreen();
    void goToNumericScreen();
    void goToPassFailScreen();
    void goToMainMenuScreen();
    void goToPulseChartScreen();
    // The log file viewer of one file, and the log displays, which only the log screens reach.
    void goToLogFileViewerScreen(const std::wstring& path);
    void goToLogBarChartDisplayScreen();
    void goToLogNeedleDisplayScreen();
    void goToLogLineGraphDisplayScreen();
    void goToLogNumericDisplayScreen();
    void goToLogPassFailDisplayScreen();
    void goToLogPulseChartDisplayScreen();
    void goToLogPositionDisplayScreen();
    void goToLogStabilityDisplayScreen();

    // The name of a measuring mode in the selected language; empty for a mode without one.
    static std::wstring measureModeName(std::int32_t mode);
    // A mode's name as log files write it (in English), in the selected language; the name as
    // given where no mode is called so.
    static std::wstring measureModeNameOf(const std::wstring& englishName);

protected:
    State(UiManager& manager, UiManager::ScreenGroup group);

    // The new command's index.
    int addCommand(std::function<void()> callback);
    // A command of this state's list with the callback bound.
    Ui::Command command(const std::wstring& caption, std::function<void()> callback, bool flag = false);
    void sendNewScreen(std::unique_ptr<ToUiModule::Message> message);
    void send(std::unique_ptr<ToUiModule::Message> message);
    // Convenience: a SetScreen of `screen` with the power status and `params`, as a new screen;
    // SetScreenParams of the shown screen.
    void sendScreen(int screen, Params params);
    void sendParams(Params params, bool relayout = false);
    // The editable parameter `key` bound to `variable`, a member of the derived state.
    Ui::ScreenParam bindEditable(const std::wstring& key, double& variable);
    // Writes an edit into its bound variable; false when the identity or value did not fit.
    bool writeEdited(const FromUiModule::ScreenParamChanged& message) { return m_editable.write(message); }

    // The sensor settings menu (SensorSettingsMenu.cpp): the parameters of every setting the
    // head offers, with their commands and editors.
    void addSensorSettingsParams(Params& params);
    void addSensorInfoParam(Params& params);
    // The menu alone, as an update of the shown screen.
    void refreshSensorSettings();
    // "OnCancelEditLimit", the command every editor's "Cancel" runs before it closes: it puts the
    // editors back on the values in force (cancelEdit), so that an editor opened again shows them
    // and its Enter never sets what was cancelled.
    Ui::ScreenParam cancelEditParam();
    // The sensor menu's wavelength editor back on the entry in force; a state with editors of its
    // own puts those back instead.
    virtual void cancelEdit();
    bool isModifyWavelengthValid() const;
    bool isPfpPulseLengthValid() const;
    bool isPowerSyncFreqValid() const;

    UiManagerOutInterface* m_out;
    UiManager& m_manager;
    // The sensor menu's editors; a derived state reads them only through the menu.
    double m_laserIndex = 0;
    double m_modifyWavelength = 0;
    bool m_modifyWavelengthLoaded = false;
    double m_pfpPulseLengthBeforeDot = 0;
    double m_pfpPulseLengthAfterDot = 0;
    double m_powerSyncFreqBeforeDot = 0;
    double m_powerSyncFreqAfterDot = 0;
    // Set by the calibration screens: the range menu leaves out the auto ranges.
    bool m_hideAutoRanges = false;

private:
    template <class NextState, class... Args>
    void changeTo(Args&&... args);
    PowerStatus powerStatus() const;
    // "PowerStatus" with the current value; every screen sends it with its screen.
    Ui::ScreenParam powerStatusParam() const;
    void modifyWavelength();
    // The wavelength editor loaded from the entry in force, unless it holds an edit.
    void loadModifyWavelength(WavelengthSetting& laser);
    void commitPfpPulseLength();
    void cancelPfpPulseLengthEdit();
    void commitPowerSyncFreq();
    void cancelPowerSyncFreqEdit();
    void loadPfpPulseLengthDigits();
    void loadPowerSyncFreqDigits();
    void addPfpPulseLengthDigits(Params& params);
    void addPowerSyncFreqDigits(Params& params);
    // "%.03fHz" of the frequency; empty before the head reported one.
    std::wstring powerSyncFreqText() const;
    void zeroingEventNotHandled(const char* text, int line);

    std::vector<std::function<void()>> m_commands;
    EditableValues m_editable;
};

template <class NextState, class... Args>
void UiManager::State::changeTo(Args&&... args) {
    m_manager.changeState(std::make_unique<NextState>(m_manager, std::forward<Args>(args)...));
}
