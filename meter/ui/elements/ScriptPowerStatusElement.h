#pragma once
// The battery icon: the fill level of the battery while the meter runs on it, a blinking empty
// battery when it is nearly exhausted, and a battery filling up in steps while it charges. Its
// "Status" is bound to the power status that the screens publish; each new status starts its
// picture afresh, and the two animated ones advance on every animation tick.

#include "meter/core/PowerStatus.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptPowerStatusElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::powerStatus;

    ScriptPowerStatusElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void tick(bool& needsRedraw) override;
    void loadProperties(const ScriptRef& definition) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    // The icon shown now; 0 for none.
    WORD iconId() const { return m_iconId; }

private:
    void onStatusChanged();

    ScriptContextPropertyKey<PowerStatus> m_status;
    int m_lastStatus = -1;
    ScriptContextOnChangedConnection m_statusConnection;
    WORD m_iconId = 0;
    int m_frame = 0;
};

}  // namespace Ui
