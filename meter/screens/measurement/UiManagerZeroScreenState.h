#pragma once
// The zeroing screen: starts the head's zeroing, follows it once a second until the head reports
// an outcome, lets the user abort it, and offers to save the new zero values once it completed.
// What the screen shows follows from the last zeroing event; it keeps no copy of the status.
// Main thread.

#include "meter/core/TimerInterface.h"
#include "meter/screens/UiManagerState.h"

class UiManagerZeroScreenState : public UiManager::State {
public:
    explicit UiManagerZeroScreenState(UiManager& manager);
    ~UiManagerZeroScreenState() override;

    void exit() override;
    void show() override;
    void zeroingStarted() override;
    void abortStarted() override;
    void zeroingCompleted() override;
    void zeroingFailed() override;
    void zeroingSaved() override;

private:
    Ui::ScreenParam stateParam(std::wstring text) const;
    Ui::ScreenParam startCommand();
    Ui::ScreenParam abortCommand();
    void abort();
    void poll();

    Timer m_pollTimer;
};
