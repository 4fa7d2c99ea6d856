/*
 * Makes the runnable operations by type and supplies what they share: events posted to the
 * operation's own thread, calls on the panel that do nothing without one, and the orderly end. An
 * event enters through PostEvent as a thread message and comes out in OnThreadMessage, which
 * passes it to a virtual handler. Progress of a device command runs from ProgressFunctor's
 * callback through OnDeviceProgress to the panel.
 */
#include "tool/app/COperation.h"

#include "platform/user/Messages.h"
#include "platform/user/SentMessages.h"
#include "tool/app/COpInfo.h"
#include "tool/app/COpKtRomUpdate.h"
#include "tool/app/COpUtpUpdate.h"
#include "tool/app/LogLine.h"
#include "tool/app/OperationType.h"
#include "tool/app/OstrelMessages.h"

std::unique_ptr<COperation> COperation::Create(int type, ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port,
                                               COpInfo* info) {
    switch (type) {
    case ostrel::opUtpUpdate:
        return std::make_unique<COpUtpUpdate>(panel, port, info);
    case ostrel::opKtUpdate:
        return std::make_unique<COpKtRomUpdate>(panel, port, info);
    default:
        return nullptr;
    }
}

const wchar_t* COperation::EventName(int event) {
    switch (event) {
    case evStart: return L"Start";
    case evStop: return L"Stop";
    case evDeviceArrival: return L"DeviceArrival";
    case evDeviceRemoval: return L"DeviceRemoval";
    case evVolumeArrival: return L"VolumeArrival";
    case evVolumeRemoval: return L"VolumeRemoval";
    case evThreadComplete: return L"ThreadComplete";
    case evKill: return L"Kill";
    default: return L"UnknownEvent";
    }
}

COperation::COperation(ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port, COpInfo* info)
    : m_pPanel(panel), m_pPort(std::move(port)), m_pOpInfo(info), m_pProfile(info ? info->GetProfile() : nullptr) {
    // A description time-out of 1 leaves m_timeout at 0, while 2 is stored as it is.
    if (info && info->GetTimeout() >= 2) {
        m_timeout = info->GetTimeout();
    }
}

COperation::~COperation() { Kill(); }

BOOL COperation::PostEvent(int event) const {
    return PostThreadMessage(ostrel::WM_OPERATION_EVENT, static_cast<WPARAM>(event), 0);
}

void COperation::Kill() {
    // A thread that was not started, or has ended, leaves nothing to join, which makes a second
    // call harmless.
    if (!IsStarted() || HasEnded()) {
        return;
    }
    // When the event cannot be posted, the quit is asked for directly: the join below would
    // otherwise wait for a thread that was never told to end.
    if (!PostEvent(evKill)) {
        PostQuit(0);
    }
    JoinServingSentMessages();
}

void COperation::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ostrel::WM_OPERATION_EVENT) {
        OnOperationEvent(wParam, lParam);
    } else {
        OnOtherThreadMessage(message, wParam, lParam);
    }
}

void COperation::OnOperationEvent(WPARAM event, LPARAM) {
    // The base knows only how to end.
    if (event == evKill) {
        // An override must handle evKill itself or pass it on to here, otherwise the join in Kill
        // does not return.
        PostQuit(0);
    }
}

void COperation::OnOtherThreadMessage(UINT, WPARAM, LPARAM) {}

void COperation::UpdateProgress(const wchar_t* text, int step, int subMaximum, int subPosition) {
    if (m_pPanel) {
        m_pPanel->UpdateProgress(text, step, subMaximum, subPosition);
    }
}

// The exchange reads and replaces in one atomic step. Going from 30 to 45 returns 15; going back
// to 0 returns -45.
int COperation::SetProgress(int position) { return position - m_progressPos.exchange(position); }

LRESULT COperation::SendPanelEvent(WPARAM event, LPARAM parameter) {
    HWND window = m_pPanel ? m_pPanel->GetPanelWindow() : nullptr;
    // SendMessageW blocks this thread until the panel has answered, which is why Kill serves sent
    // messages while it joins.
    return window ? SendMessageW(window, ostrel::WM_PORT_PANEL_EVENT, event, parameter) : 0;
}

void COperation::PostLog(const std::wstring& text, bool numbered) {
    ostrel::PostLogLine(m_pPanel ? m_pPanel->GetLogWindow() : nullptr, text, numbered);
}

std::wstring COperation::PanelName() const { return m_pPanel ? m_pPanel->GetName() : std::wstring(); }

Device::NotifyFunctor COperation::ProgressFunctor() {
    return Device::NotifyFunctor(this, &COperation::OnDeviceProgress);
}

void COperation::OnDeviceProgress(const Device::NotifyStruct& record) {
    if (record.position != 0) {
        UpdateProgress(nullptr, 0, record.maximum, record.position);
    }
}
