#pragma once
// The settings screens: instrument, display, sensor and function settings.

#include <cstdint>
#include <string>

#include "meter/core/StringManager.h"
#include "meter/core/TimerInterface.h"
#include "meter/screens/UiManagerState.h"
#include "meter/screens/settings/ClockEditFields.h"

// The RS232 speed, the language and the clock, with the sensor settings menu and the instrument's
// identity.
class UiManagerInstrumentSettingsScreenState : public UiManager::State {
public:
    explicit UiManagerInstrumentSettingsScreenState(UiManager& manager);
    ~UiManagerInstrumentSettingsScreenState() override;
    void show() override;
    void sensorChanged() override;
    void screenParamChanged(const FromUiModule::ScreenParamChanged& message) override;

private:
    void addScreenParams(Params& params);
    // The date editor's day held within the length of the month it shows: a day stepped, or a
    // month or year changed, beyond it takes the month's last day.
    void addDayLimit(Params& params, const DateTime& now);
    // The clock's text and format, and the editor's fields loaded from the clock.
    void addDateTimeParams(Params& params);
    std::wstring instrumentInfoText() const;
    // Why the head's settings are missing: no head, a head that is not a power head, or one stuck
    // in its firmware loader; empty when the head offers a measuring mode.
    std::wstring sensorMessage() const;
    void chooseBaudRate(int speed);
    void chooseLanguage(StringManager::Languages language);
    // Loads the clock into the date editor as it opens.
    void editDateTime();
    void setDateTime();
    // The minute timer's callback.
    void refreshDateTime();
    void startClockTimer();

    Timer m_clockTimer;
    ClockEditFields m_clockFields;
};

// The kind of measurement screen for the current measuring mode, whether the measurement screens
// show the settings, and the reading levels.
class UiManagerDisplaySettingsScreenState : public UiManager::State {
public:
    explicit UiManagerDisplaySettingsScreenState(UiManager& manager) : State(manager, UiManager::settings) {}
    void show() override;

private:
    void selectGraphType(int screen, int parameterId, int index, UINT label);
    void selectShowSetting(int choice);
    void selectReadingLevelMode(int choice);
    void setReadingLevels();
    // The levels editor loaded from the levels in force, with the texts.
    void addLevelEditor(Params& params);
    void addLevelTexts(Params& params) const;
    // The levels editor back on the levels in force.
    void cancelEdit() override;

    double m_lowLevel = 30;
    double m_medLevel = 60;
    double m_highLevel = 90;
};

// The head's settings with a line of help each, and the head's identity.
class UiManagerSensorSettingsScreenState : public UiManager::State {
public:
    explicit UiManagerSensorSettingsScreenState(UiManager& manager) : State(manager, UiManager::settings) {}
    void show() override;
    void sensorChanged() override;

private:
    std::wstring sensorInfoText() const;
};
