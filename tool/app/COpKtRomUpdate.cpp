#include "tool/app/COpKtRomUpdate.h"

#include "platform/files/CaseFold.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Time.h"
#include "tool/app/COpInfo.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/ProfilePaths.h"
#include "tool/devices/UsbHubMgr.h"

using platform::kernel::formatW;

namespace {

constexpr int errorBadPath = 161;
constexpr int chipRomBulk = 5;

struct RklCommand {
    const wchar_t* name;
    WORD code;
};

constexpr RklCommand rklCommands[] = {
    {L"FlashInit", 1},       {L"SwapBI", 0x302},    {L"FlashBBT", 0x303},
    {L"FlashInterleave", 0x304}, {L"FlashLBA", 0x305},
};

bool usesFile(const std::wstring& type) {
    return type == L"boot" || type == L"init" || type == L"load" || type == L"program";
}

}  // namespace

COpKtRomUpdate::COpKtRomUpdate(ostrel::OperationPanel* panel, usb::Port* port, COpInfo* info)
    : CUpdateOperation(panel, port, info, 2, opComplete) {}

COpKtRomUpdate::~COpKtRomUpdate() { Kill(); }

const wchar_t* COpKtRomUpdate::OpStateName(int state) {
    switch (state) {
    case opInvalid: return L"OP_INVALID";
    case opWaitingForDevice: return L"WAITING_FOR_DEVICE";
    case opComplete: return L"OP_COMPLETE";
    default: return L"OP_UNKNOWN_STATE";
    }
}

WORD COpKtRomUpdate::RklCommandCode(const std::wstring& body) {
    for (const RklCommand& command : rklCommands) {
        if (platform::files::equalsIgnoringCase(body, command.name)) return command.code;
    }
    return 0;
}

int COpKtRomUpdate::GetDeviceState() {
    const int type = m_pPort ? m_pPort->GetDeviceType() : -1;
    if (type == -1) return UCL::stateDisconnected;
    if (type != chipRomBulk || !StateMatches(UCL::stateBootStrap)) return stateUnrecognised;
    // The ROM and a RAM kernel answer the status query differently; a failed query leaves the
    // state undetermined.
    return UCL::stateUnknown;
}

void COpKtRomUpdate::OnStart() {
    m_active = true;
    switch (m_devState) {
    case UCL::stateDisconnected:
        UpdateProgress(L"Please connect device.", progressReset);
        m_opState = opWaitingForDevice;
        break;
    case stateUnrecognised:
        UpdateProgress(L"Unrecognized device.", progressReset);
        m_opState = opInvalid;
        SendPanelEvent(ostrel::panelUnrecognised, 2);
        break;
    default:
        StartList();
        break;
    }
}

bool COpKtRomUpdate::IsDeviceEvent(int event) const {
    return event == evDeviceArrival || event == evDeviceRemoval;
}

void COpKtRomUpdate::OnDeviceEvent(int event) {
    const int previous = m_prevDevState;
    const int state = m_devState;
    if (previous != UCL::stateDisconnected) {
        if (event == evDeviceRemoval) {
            // The device counts as gone even while it is still listed.
            m_devState = UCL::stateDisconnected;
        }
        return;
    }
    if (!WorkerRuns() && state != UCL::stateDisconnected && state != stateUnrecognised) {
        StartList();
    } else if (state == UCL::stateDisconnected) {
        UpdateProgress(L"Please connect device.", 0);
    } else if (state == stateUnrecognised) {
        UpdateProgress(L"Unrecognized device.", 0);
    }
    if (state != previous && m_waiting && state == m_awaitedState) {
        SetEvent(m_hDeviceChanged.get());
    }
}

void COpKtRomUpdate::AfterFailureReport() {
    m_opState = opInvalid;
    m_active = false;
}

int COpKtRomUpdate::RunList() {
    m_listRunning = 1;
    m_startTick = GetTickCount();
    const std::wstring name = PanelName();
    if (!m_pList) {
        const std::wstring section = m_pOpInfo ? m_pOpInfo->GetUclSection() : std::wstring();
        ReportResult(errorNoList,
                     formatW(L"%s No <CMD/>s. Can not find \"%s\" <LIST/> in ucl.xml file.", name.c_str(),
                             section.c_str())
                         .c_str(),
                     0);
        m_listRunning = 0;
        return errorNoList;
    }
    const std::wstring listName = m_pList->GetName();
    PostLog(formatW(L"%s Start processing %s <LIST/>.\r\n", name.c_str(), listName.c_str()), true);
    int result = 0;
    const std::size_t count = m_pList->GetCommandCount();
    for (std::size_t i = 0; i < count && !Killed(); ++i) {
        const UCL::Command command = *m_pList->GetCommand(i);
        UpdateProgress(nullptr, SetProgress(2 * static_cast<int>(i) + 1));
        try {
            result = RunCommand(command);
        } catch (...) {
            result = errorStopped;
        }
        if (result != 0) {
            if (command.GetOnError() != L"ignore") break;
            result = 0;
        }
        UpdateProgress(nullptr, SetProgress(2 * static_cast<int>(i) + 2));
    }
    if (!Killed() && !StopReported()) {
        if (result != 0) {
            ReportResult(result, nullptr, 0);
        } else {
            if (m_pPanel) m_pPanel->AddRunTime(GetTickCount() - m_startTick);
            m_startTick = 0;
            m_opState = opComplete;
            ReportResult(0, nullptr, opComplete);
        }
    }
    m_startTick = 0;
    PostLog(formatW(L"%s Finished processing %s <LIST/> : %s code=%d.\r\n", name.c_str(), listName.c_str(),
                    result == 0 ? L"SUCCESS" : L"FAIL", result),
            true);
    m_listRunning = 0;
    return result;
}

int COpKtRomUpdate::RunCommand(const UCL::Command& command) {
    const std::wstring name = PanelName();
    const std::wstring description = command.ToString();
    const std::wstring& text = command.GetText();
    UpdateProgress(text.empty() ? nullptr : text.c_str(), 0, -1);
    PostLog(formatW(L"%s Start <CMD/> %s.\r\n", name.c_str(), description.c_str()), true);
    const std::wstring type = command.GetType();
    int result = 0;
    if (usesFile(type) && !command.GetFile().empty() && !ostrel::staysInside(command.GetFile())) {
        // A list names files inside its own folder only.
        result = errorBadPath;
    } else if (type == L"find") {
        result = DoFind(command);
    } else if (type == L"boot") {
        result = DoBoot(command);
    } else if (type == L"init" || type == L"rklCmd" || type == L"load" || type == L"program" || type == L"jump") {
        result = DoDeviceCommand(command);
    }
    PostLog(formatW(L"%s Finished <CMD/> %s %s code=%d.\r\n", name.c_str(), description.c_str(),
                    result == 0 ? L"SUCCESS" : L"FAIL", result),
            true);
    return result;
}

int COpKtRomUpdate::DoFind(const UCL::Command& command) {
    if (!StopReported()) {
        m_opState = opWaitingForDevice;
    }
    m_waiting = true;
    const int awaited = UCL::GetStateNumber(command.GetBody());
    m_awaitedState = awaited;
    const int seconds = command.GetTimeout();
    const bool present = m_pPort && m_pPort->GetDeviceType() != -1;
    if (present && m_devState == awaited) {
        m_waiting = false;
        return 0;
    }
    ResetEvent(m_hDeviceChanged.get());
    int result = 0;
    while (m_devState != awaited) {
        if (Killed()) {
            result = errorStopped;
            break;
        }
        if (!WaitForDeviceChange(seconds)) {
            const bool there = m_pPort && m_pPort->GetDeviceType() != -1;
            result = there && GetDeviceState() == awaited ? 0 : errorWaitTimedOut;
            break;
        }
        const int state = m_devState;
        if (state != UCL::stateDisconnected && state != awaited) {
            result = errorWrongDevice;
            break;
        }
    }
    m_waiting = false;
    return result;
}

int COpKtRomUpdate::DoBoot(const UCL::Command& command) {
    const std::wstring name = PanelName();
    int result = DoFind(command);
    if (result != 0) {
        PostLog(formatW(L"%s DoBoot() - Failed to find device in Recovery mode. (err=%d)\r\n", name.c_str(), result),
                true);
        return result;
    }
    result = DoDeviceCommand(command);
    if (result != 0) {
        PostLog(formatW(L"%s DoBoot() - Failed to load %s to Recovery mode device. (err=%d)\r\n", name.c_str(),
                        command.GetFile().c_str(), result),
                true);
    }
    return result;
}

int COpKtRomUpdate::DoDeviceCommand(const UCL::Command&) {
    // These talk to the chip-ROM device on the port.
    return errorNoDevice;
}
