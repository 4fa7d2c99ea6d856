#pragma once
// The log settings screen: how a measurement log stops, which readings it stores and how, the
// name of the next log file and the free space of the log disk. Start stores the settings and
// hands over to the log display of the measurement screen remembered for the head's measuring
// mode, which starts the run. Without a log disk the screen is not shown: the
// "LogDiskOnKeyDisconnected" overlay is. Main thread.

#include <cstdint>

#include "meter/screens/UiManagerState.h"
#include "meter/screens/log/LogSettingsForm.h"

class UiManagerLogSettingsScreenState : public UiManager::State {
public:
    explicit UiManagerLogSettingsScreenState(UiManager& manager);

    void show() override;
    void screenParamChanged(const FromUiModule::ScreenParamChanged& message) override;

private:
    Ui::ScreenParam stopModeCommands();
    Ui::ScreenParam storeEveryCommands();
    Ui::ScreenParam storageRateCommands();
    void addDurationParams(Params& params);
    void addIntervalParams(Params& params);
    void addNumberOfReadingsParams(Params& params);
    // Whether the duration and interval shown in their editors are taken, and what is.
    void addLimitChecks(Params& params) const;
    Ui::ScreenParam storeEveryValue() const;
    Ui::ScreenParam storageRateValue() const;
    Ui::ScreenParam storageRateEnabled() const;
    void addStopModeParams(Params& params) const;
    void addModeVisibility(Params& params) const;

    void selectStopMode(int stopMode);
    void setDurationTime();
    void setIntervalTime();
    void selectStorageRate(int storageRate);
    void selectStoreEvery(int storeEvery);
    void setNumberOfReadings();
    void startLog();
    // The log display of the remembered measurement screen; false when none fits and the screen
    // stays.
    bool goToLogDisplay();

    LogSettingsForm m_form;
};
