#pragma once
// The calibration screens: the choice of procedure, and the screens that carry one out.

#include <array>
#include <cstdint>
#include <optional>

#include "meter/screens/UiManagerState.h"

// The calibration procedures, in table order: the factor slot of each, the key that tells the
// script the head offers it, and the key of its selection command.
struct CalibrationProcedure {
    // The head's factor of the procedure; null when the head does not offer it.
    CalibrationFactor* (*factor)(const CalibrationFactors&);
    const std::wstring* availableKey;
    const std::wstring* selectKey;

    static const std::array<CalibrationProcedure, 7>& table();
    static constexpr int response = 3;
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
