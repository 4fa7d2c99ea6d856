/*
 * Turns the power status into a battery icon and animates two of its states. onStatusChanged picks
 * the first icon of a new status, tick moves m_frame and m_iconId on from there, and draw paints
 * whichever icon m_iconId holds at that moment.
 */
#include "meter/ui/elements/ScriptPowerStatusElement.h"

#include <array>

#include "meter/ui/ScreenGeometry.h"
#include "meter/ui/cegui/Icon.h"
#include "meter/ui/cegui/IconInfo.h"

namespace Ui {

namespace {

// The battery from empty to full.
constexpr std::array<WORD, 5> levelIcons{102, 113, 104, 114, 103};
constexpr WORD emptyIcon = levelIcons.front();
constexpr WORD fullIcon = levelIcons.back();

WORD iconOf(int status) {
    switch (status) {
        case batteryLevel1:
        case batteryLevel2:
        case batteryLevel3:
        case batteryLevel4:
            // The index is the distance from batteryLevel1, so these levels must be numbered
            // consecutively: batteryLevel3 then gives index 2, icon 104.
            return levelIcons[status - batteryLevel1];
        case batteryLevel5:
        case externalPower:
            return fullIcon;
        case externalPowerCharging:
            return emptyIcon;
        // An unlisted status shows no icon.
        default:
            return 0;
    }
}

}  // namespace

ScriptPowerStatusElement::ScriptPowerStatusElement(std::wstring name, LayoutInterface* layout,
                                                   ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptPowerStatusElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_status = context().getKey<PowerStatus>(definition[L"Status"]);
    m_statusConnection = connectTo(m_status, &ScriptPowerStatusElement::onStatusChanged);
    // The connection reports later changes only, so the status present at loading is applied here.
    onStatusChanged();
}

void ScriptPowerStatusElement::onStatusChanged() {
    const int status = currentValue(m_status);
    // The same status again keeps its animation going.
    if (status == m_lastStatus)
        return;
    m_lastStatus = status;
    m_iconId = iconOf(status);
    // Both animations share m_frame. Left at 4 by charging, it would alternate between -3 and 4
    // under the blink's 1 - m_frame, never reach 1, and the icon would never go off.
    m_frame = 0;
    invalidate();
}

void ScriptPowerStatusElement::tick(bool& needsRedraw) {
    if (m_lastStatus == batteryLevel1) {
        // Nearly empty: the empty battery blinks, off on the first tick.
        m_frame = 1 - m_frame;
        m_iconId = m_frame == 1 ? 0 : emptyIcon;
        needsRedraw = true;
    } else if (m_lastStatus == externalPowerCharging) {
        // Frame 0, the empty battery, is already showing, so the first tick gives icon 113; after
        // the full one at frame 4 the count wraps to 0.
        m_frame = (m_frame + 1) % static_cast<int>(levelIcons.size());
        m_iconId = levelIcons[static_cast<std::size_t>(m_frame)];
        needsRedraw = true;
    }
}

void ScriptPowerStatusElement::draw(HDC dc, const RECT& rect) {
    if (m_iconId == 0)
        return;
    const cegui::Icon icon(m_iconId, statusIconSize);
    cegui::drawIcon(dc, rect.left, rect.top, icon, foreColor());
}

SIZE ScriptPowerStatusElement::preferredSize(HDC, int, int) {
    return statusIconSize;
}

}  // namespace Ui
