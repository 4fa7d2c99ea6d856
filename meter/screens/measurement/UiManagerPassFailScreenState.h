#pragma once
// The pass/fail screen: the reading judged at the display rate against a lower and an upper limit
// that the user edits on the screen. A pass shows reading level 1, a failure level 2 with
// "UNDER" or "OVER". The limits are kept in the parameter store (watts when the reading is shown
// in dBm), so they survive a restart.

#include <array>

#include "meter/screens/measurement/PassFailLimits.h"
#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

class UiManagerPassFailScreenState : public UiManagerMeasurementScreenState {
public:
    explicit UiManagerPassFailScreenState(UiManager& manager);

    void screenParamChanged(const FromUiModule::ScreenParamChanged& message) override;
    void enter() override;
    void show() override;
    void newDisplayReading() override;

protected:
    void fillPassFailParams(Params& params);
    void fillLogDisplayParams(Params& params) override { fillPassFailParams(params); }
    void resetForNewRun(Params& prepared) override { prepared.push_back(zeroGraphicReading()); }
    // Both limit editors back on the limits in force.
    void cancelEdit() override;

private:
    enum Side { lower = 0, upper = 1 };

    // One limit with its editor: the fields the display edits and the limit in force.
    struct Editor {
        PassFail::LimitFields fields;
        double limit = 0.0;
    };

    bool isDbmForm() const;
    std::wstring limitText(double value) const;
    void addLimitParams(Params& params, Side side);
    double limitFromFields(Side side) const;
    void applyLimit(Side side);
    void storeLimits();
    PassFail::Limits limits() const { return {m_editors[lower].limit, m_editors[upper].limit}; }

    std::array<Editor, 2> m_editors;
};
