/*
 * Turns the port's start, stop, arrival and removal events into status text: each reads the port's
 * description afresh, except the stop, which blanks the text before it sends the panel its result.
 */
#include "tool/app/COpMonitor.h"

#include "tool/app/OstrelMessages.h"
#include "tool/app/ToolStrings.h"
#include "tool/devices/UsbHubMgr.h"

COpMonitor::COpMonitor(ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port) : COperation(panel, port, nullptr) {
    m_statusText = ostrel::loadString(ostrel::IDS_MONITORING);
}

// Kill runs while this class's overrides are still in place; once this destructor has ended,
// virtual calls no longer reach OnOperationEvent.
COpMonitor::~COpMonitor() { Kill(); }

std::wstring COpMonitor::DeviceText(bool orNone) const {
    std::wstring text = m_pPort ? m_pPort->GetDeviceDescription() : std::wstring();
    if (text.empty() && orNone) {
        text = ostrel::loadString(ostrel::IDS_NO_DEVICE_CONNECTED);
    }
    return text;
}

void COpMonitor::Report(const std::wstring& text) { UpdateProgress(text.c_str(), -32768, -1, 0); }

void COpMonitor::OnOperationEvent(WPARAM event, LPARAM) {
    switch (event) {
    case evStart:
        m_active = true;
        Report(DeviceText(true));
        break;
    case evStop:
        m_active = false;
        Report(std::wstring());
        SendPanelEvent(ostrel::panelResult, 0);
        break;
    case evDeviceArrival:
    case evVolumeArrival:
        // An arrival with an empty description shows blank text, as "No device connected." would
        // contradict the event; a removal does fall back to those words.
        Report(DeviceText(false));
        break;
    case evDeviceRemoval:
    case evVolumeRemoval:
        Report(DeviceText(true));
        break;
    case evKill:
        PostQuit(0);
        break;
    default:
        break;
    }
}
