#include "tool/app/CUpdateOperation.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Time.h"
#include "platform/user/Messages.h"
#include "platform/user/ThreadQueue.h"
#include "tool/app/COpInfo.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/ProfilePaths.h"
#include "tool/app/ToolStrings.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/KtHidDevice.h"
#include "tool/devices/KtRomDevice.h"
#include "tool/devices/UsbHubMgr.h"
#include "tool/devices/api/QsFwComponent.h"

CUpdateOperation::CUpdateOperation(ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port, COpInfo* info,
                                   int unitsPerCommand, int completeState,
                                   const CListFileCheck::TypeUse* fileUses)
    : COperation(panel, port, info), m_completeState(completeState), m_files(fileUses) {
    m_statusText = ostrel::loadString(ostrel::IDS_UPDATING);
    auto document = std::make_unique<UCL>();
    XmlParseInfo parseInfo;
    if (info && document->LoadFile(FilePath(L"ucl.xml"), parseInfo)) {
        m_ucl = std::move(document);
        m_pList = m_ucl->GetList(info->GetUclSection());
        if (m_pList) {
            m_statusText = m_pList->GetDesc();
            m_progressTotal = unitsPerCommand * static_cast<int>(m_pList->GetCommandCount());
        }
        if (auto cfg = m_ucl->GetCfg()) {
            m_stateDevices = cfg->GetStateMap();
        }
    }
}

CUpdateOperation::~CUpdateOperation() { Kill(); }

BOOL CUpdateOperation::InitInstance() {
    m_opState = opWaitingForDevice;
    m_startTick = 0;
    m_hDeviceChanged.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    m_hKill.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return TRUE;
}

void CUpdateOperation::OnOperationEvent(WPARAM event, LPARAM) {
    if (event == evKill) {
        m_killed = true;
        SetEvent(m_hKill.get());
        // A device command that waits on the worker's messages (a HID transfer, a chip waiting
        // for its group) ends at once. Only while the worker works: an ended thread's id may
        // already be another thread's.
        if (m_listThread && m_working) PostThreadMessageW(m_listThreadId, WM_QUIT, 0, 0);
        JoinWorker();
        m_active = false;
        PostQuit(0);
        return;
    }
    if (event == evStart && RunOpen()) {
        // One worker at a time: this start waits for the run to end.
        m_pendingStart = true;
        return;
    }
    HandleEvent(static_cast<int>(event));
}

void CUpdateOperation::HandleEvent(int event) {
    m_prevDevState = m_devState.load();
    m_devState = GetDeviceState();
    if (m_prevDevState == UCL::stateDisconnected && m_devState != UCL::stateDisconnected) {
        m_returned = true;
    }
    if (event == evStart) {
        m_progressPos = 0;
        m_runReported = false;
        OnStart();
    } else if (event == evStop) {
        // A Start held for the end of the last run's worker began the run being stopped, and a
        // chip's held arrival starts nothing once stopped: neither runs a list after the stop.
        const bool heldStart = std::exchange(m_pendingStart, false);
        m_pendingArrival = false;
        // A run that already told its result (a failure) has nothing left to stop, unless a held
        // Start began another.
        const bool runUntold = m_opState != m_completeState && !m_runReported;
        if (runUntold || heldStart) {
            // Only a list that had not told its result is cut short by the stop.
            m_stopReported = runUntold && RunOpen();
            // The run stays open, and its verdict owed, until its step under way has ended.
            if (m_stopReported && StopAfterTheStepUnderWay()) return;
            const std::wstring text = ostrel::loadString(ostrel::IDS_OPERATION_STOPPED);
            ReportResult(errorStopped, text.c_str(), 0);
            m_opState = m_completeState;
        }
    } else if (IsDeviceEvent(event)) {
        OnDeviceEvent(event);
    } else {
        const std::wstring text = ostrel::formatString(ostrel::IDS_INVALID_MSG_STATE, L"DEF");
        ReportResult(errorInvalidEvent, text.c_str(), 0);
    }
}

void CUpdateOperation::OnOtherThreadMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_RUN_TOLD) {
        // A report of a run that has ended since is old news.
        if (RunOpen() && wParam == m_run) m_resultHeard = true;
        return;
    }
    if (message != WM_LIST_ENDED) {
        return;
    }
    // The open run's worker sent it: no other starts before this end is handled.
    JoinWorker();
    if (!m_killed) StartAfterTheRun();
}

void CUpdateOperation::StartAfterTheRun() {
    const bool arrival = std::exchange(m_pendingArrival, false);
    if (std::exchange(m_pendingStart, false)) {
        HandleEvent(evStart);
        return;
    }
    if (!arrival) return;
    // The device may have gone again since.
    m_devState = GetDeviceState();
    if (ListStartsFrom(m_devState)) StartList();
}

void CUpdateOperation::StartOnArrival(int event) {
    if (event != evDeviceArrival) return;
    if (!RunOpen()) {
        StartList();
    } else if (m_resultHeard) {
        // Another chip, plugged in after the result; the worker still ends.
        m_pendingArrival = true;
    }
}

bool CUpdateOperation::StateMatches(int state) const {
    auto found = m_stateDevices.find(state);
    if (found == m_stateDevices.end() || !found->second || !m_pPort) {
        return false;
    }
    const std::wstring wanted = devicetext::upper(platform::kernel::formatW(
        L"Vid_%s&Pid_%s", found->second->GetVid().c_str(), found->second->GetPid().c_str()));
    return devicetext::upper(m_pPort->GetUsbDeviceId()).find(wanted) != std::wstring::npos;
}

bool CUpdateOperation::StartWithoutUsableDevice() {
    switch (m_devState) {
    case UCL::stateDisconnected:
        UpdateProgress(L"Please connect device.", progressReset);
        m_opState = opWaitingForDevice;
        return true;
    case stateUnrecognised:
        RefuseUnrecognised();
        return true;
    default:
        return false;
    }
}

void CUpdateOperation::RefuseUnrecognised() {
    UpdateProgress(L"Unrecognized device.", progressReset);
    m_opState = opInvalid;
    SendPanelEvent(ostrel::panelUnrecognised, 2);
}

void CUpdateOperation::StartList() {
    if (RunOpen()) {
        return;
    }
    // A new run has told nothing yet, however it began: by Start or by a chip's arrival.
    ++m_run;
    m_resultHeard = false;
    m_runReported = false;
    m_stopReported = false;
    // Running from now on, not from when the new thread first runs: a device event in between
    // belongs to the list.
    m_listRunning = 1;
    m_working = true;
    m_listThread.reset(::CreateThread(nullptr, 0, &CUpdateOperation::ListMain, this, 0, &m_listThreadId));
    if (!m_listThread) {
        m_listRunning = 0;
        m_working = false;
    }
}

DWORD CUpdateOperation::ListMain(LPVOID parameter) {
    auto* self = static_cast<CUpdateOperation*>(parameter);
    DWORD result = 0;
    try {
        result = static_cast<DWORD>(self->RunList());
    } catch (...) {
        // RunList reports every failure itself; nothing leaves the thread.
        result = errorStopped;
    }
    self->m_working = false;
    self->PostThreadMessage(WM_LIST_ENDED, 0, 0);
    platform::user::ThreadQueue::releaseCurrent();
    return result;
}

void CUpdateOperation::JoinWorker() {
    if (m_listThread) {
        WaitForSingleObject(m_listThread.get(), INFINITE);
        m_listThread.reset();
    }
}

int CUpdateOperation::RunListCommand(const UCL::Command& command) {
    FailureCause::Clear();
    m_failureText.clear();
    int result = 0;
    try {
        result = RunCommand(command);
    } catch (...) {
        result = errorStopped;
    }
    m_failureCause = result == 0 ? 0 : FailureCause::First();
    if (result == 0) m_failureText.clear();
    return result;
}

std::wstring CUpdateOperation::CauseText(DWORD cause) const {
    return m_failureText.empty() ? ostrel::systemMessage(static_cast<int>(cause)) : m_failureText;
}

std::wstring CUpdateOperation::RunFailureWords(int result) const {
    const std::wstring words = CauseText(m_failureCause != 0 ? m_failureCause : static_cast<DWORD>(result));
    return words.empty() ? DeviceResultWords(result) : words;
}

bool CUpdateOperation::FailedAsItsChipLeft() const { return m_failureCause == ERROR_DEVICE_NOT_CONNECTED; }

int CUpdateOperation::ResultOfTheRun(int result) const {
    return result != 0 && m_failureCause == ERROR_DEVICE_NOT_CONNECTED ? static_cast<int>(m_failureCause) : result;
}

std::wstring CUpdateOperation::DeviceResultWords(int result) {
    return platform::kernel::formatW(L"The device ended the command with result %d.", result);
}

std::wstring CUpdateOperation::NumberedFailureWords(int result) const {
    // A command that said why names the cause better than any system text.
    if (!m_failureText.empty()) return m_failureText;
    const std::wstring own = ostrel::systemMessage(result);
    const std::wstring cause = RunFailureWords(result);
    if (own.empty() || own == cause) return own.empty() ? cause : own;
    return own + L" " + cause;
}

std::wstring CUpdateOperation::ChipNotInItsRomWords(int state) {
    // What the operator has in hand, not the list's name for the state.
    switch (state) {
    case UCL::stateRamKernel:
        return L"The chip runs the RAM kernel an earlier run loaded, not its ROM: it is already loaded.";
    case UCL::stateUpdater:
        return L"The chip runs the updater an earlier run loaded, not its ROM: its update did not finish.";
    default:
        return platform::kernel::formatW(L"The chip is in the %s state, not in its ROM.",
                                         UCL::GetStateName(state).c_str());
    }
}

void CUpdateOperation::RefuseStart(const std::wstring& detail) {
    std::wstring text = ChipNotInItsRomWords(m_devState) + L" Reset or replug it to run the list again.";
    if (!detail.empty()) text += L" " + detail;
    ReportResult(errorWrongDevice, text.c_str(), opInvalid);
    m_opState = opInvalid;
}

std::wstring CUpdateOperation::WrongStateWords(int awaited, int found) {
    const std::wstring holds =
        found == stateUnrecognised ? std::wstring(L"is not one the list describes")
                                   : L"is in the " + UCL::GetStateName(found) + L" state";
    return platform::kernel::formatW(L"The list waited for the %s state; the device on the port %s.",
                                     UCL::GetStateName(awaited).c_str(), holds.c_str());
}

void CUpdateOperation::LogBootLoadFailure(const std::wstring& file, int result) {
    const DWORD first = FailureCause::First();
    const DWORD cause = first != 0 ? first : static_cast<DWORD>(result);
    PostLog(platform::kernel::formatW(L"%s DoBoot() - Failed to load %s: %s (err=%d)\r\n", PanelName().c_str(),
                                      file.c_str(), CauseText(cause).c_str(), static_cast<int>(cause)),
            true);
}

void CUpdateOperation::ReportResult(int error, const wchar_t* text, int newState, const std::wstring& cause) {
    if (error == 0) {
        m_opState = newState;
        if (newState == m_completeState) TellResult(0);
        return;
    }
    // Words for a cause come from the list worker, which alone keeps them; a report without them
    // (a stop, a refused start) may come from the event thread.
    const std::wstring told = cause.empty() ? ostrel::systemMessage(error) : cause;
    const std::wstring message = text ? FailureMessage(error, text, told)
                                      : ostrel::formatString(ostrel::IDS_UPDATER_ERROR, error, error, told.c_str());
    LPARAM outcome = 1;
    if (error == errorStopped) {
        outcome = m_opState == m_completeState ? 0 : 2;
    }
    // A stopped run's reason is kept too: the panel shows it where the stop fails a chip.
    if (outcome != 0 && m_pPanel) m_pPanel->SetFailureReason(message);
    UpdateProgress(message.c_str(), SetProgress(0), -1, 0);
    PostLog(platform::kernel::formatW(L"%s: %s\r\n", PanelName().c_str(), message.c_str()), false);
    TellResult(outcome);
    AfterFailureReport();
}

void CUpdateOperation::TellResult(LPARAM outcome) {
    m_runReported = true;
    // The operation's thread hears of it behind the events that came before: a device that
    // arrives after it is no chip the run followed.
    PostThreadMessage(WM_RUN_TOLD, m_run, 0);
    SendPanelEvent(9, outcome);
}

DWORD CUpdateOperation::Scaled(DWORD milliseconds) {
    const double scaled = milliseconds * platform::kernel::sleepScale();
    return std::max<DWORD>(1, static_cast<DWORD>(scaled));
}

bool CUpdateOperation::Pause(DWORD milliseconds) {
    return WaitForSingleObject(m_hKill.get(), Scaled(milliseconds)) == WAIT_TIMEOUT;
}

bool CUpdateOperation::PauseUntilDeviceChange(DWORD milliseconds) {
    const HANDLE handles[] = {m_hDeviceChanged.get(), m_hKill.get()};
    return WaitForMultipleObjects(2, handles, FALSE, Scaled(milliseconds)) != WAIT_OBJECT_0 + 1;
}

bool CUpdateOperation::WaitForDeviceChange(int seconds) {
    const HANDLE handles[] = {m_hDeviceChanged.get(), m_hKill.get()};
    const DWORD wait = Scaled(static_cast<DWORD>(std::max(seconds, 0)) * 1000);
    const DWORD result = MsgWaitForMultipleObjects(2, handles, FALSE, wait, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0) {
        ResetEvent(m_hDeviceChanged.get());
        return true;
    }
    if (result == WAIT_OBJECT_0 + 1) {
        return true;
    }
    if (result == WAIT_OBJECT_0 + 2) {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        return true;
    }
    return false;
}

bool CUpdateOperation::FileStaysInside(const UCL::Command& command) const {
    const std::wstring file = command.GetFile();
    return file.empty() || m_files.UseOf(command.GetType()) == CListFileCheck::Use::none ||
           ostrel::staysInside(file);
}

std::optional<CListFileCheck::Problem> CUpdateOperation::CheckListFiles() {
    if (!m_pList)
        return std::nullopt;
    auto problem = m_files.Check(*m_pList, m_pOpInfo ? m_pOpInfo->GetFolderPath() : std::wstring());
    m_failureText.clear();
    if (problem) {
        m_failureCause = problem->error;
        m_failureText = problem->reason;
    }
    return problem;
}

std::wstring CUpdateOperation::FilePath(const std::wstring& name) const {
    return (m_pOpInfo ? m_pOpInfo->GetFolderPath() : std::wstring()) + L"\\" + name;
}

std::wstring CUpdateOperation::DoubleSlashPath(const std::wstring& name) const {
    return (m_pOpInfo ? m_pOpInfo->GetFolderPath() : std::wstring()) + L"//" + name;
}

std::shared_ptr<KtRomDevice> CUpdateOperation::PortRomDevice() const {
    return std::dynamic_pointer_cast<KtRomDevice>(PortDevice());
}

namespace {

// Runs the action on the port's chip loader (bulk pipes or HID reports) under the device lock,
// holding the device until the action returns.
template <class Action>
int withLoader(const std::shared_ptr<Device>& device, std::mutex& lock, Action&& action) {
    if (auto* rom = dynamic_cast<KtRomDevice*>(device.get())) {
        std::lock_guard guard(lock);
        return action(*rom);
    }
    if (auto* hid = dynamic_cast<KtHidDevice*>(device.get())) {
        std::lock_guard guard(lock);
        return action(*hid);
    }
    if (!device) FailureCause::Note(ERROR_DEVICE_NOT_CONNECTED);
    return CUpdateOperation::errorNoDevice;
}

}  // namespace

std::shared_ptr<Device> CUpdateOperation::PortDevice() const { return m_pPort ? m_pPort->GetDevice() : nullptr; }

int CUpdateOperation::NoDevice() const {
    if (!PortDevice()) FailureCause::Note(ERROR_DEVICE_NOT_CONNECTED);
    return errorNoDevice;
}

int CUpdateOperation::RomInitMemory(const UCL::Command& command) {
    const std::wstring script = DoubleSlashPath(command.GetFile());
    return withLoader(PortDevice(), m_deviceLock,
                      [&](auto& device) { return device.InitMemoryDevice(script) ? 0 : errorNoDevice; });
}

int CUpdateOperation::RomLoadFirmware(const UCL::Command& command) {
    const std::shared_ptr<Device> port = PortDevice();
    if (!dynamic_cast<KtRomDevice*>(port.get()) && !dynamic_cast<KtHidDevice*>(port.get())) return NoDevice();
    QsFwComponent component(FilePath(command.GetFile()), QsFwComponent::sourceFileThenResource);
    if (component.GetLoadError() != 0) return static_cast<int>(component.GetLoadError());
    UpdateProgress(nullptr, 0, static_cast<int>(component.GetDataSize()), 0);
    DownloadParameters parameters;
    parameters.address = command.GetAddress();
    parameters.fileType = UCL::Command::GetSectionCode(command.GetLoadSection());
    parameters.jumpSection = UCL::Command::GetSectionCode(command.GetSetSection());
    parameters.codeOffset = command.GetCodeOffset();
    const int result = withLoader(port, m_deviceLock, [&](auto& device) {
        // Only the bulk-pipe loader knows images with a flash header.
        parameters.hasFlashHeader =
            std::is_same_v<std::decay_t<decltype(device)>, KtRomDevice> && command.HasFlashHeader();
        return device.DownloadFirmware(parameters, component, ProgressFunctor()) ? 0 : 1;
    });
    if (result == 0) UpdateProgress(nullptr, 0, -1, 0);
    return result;
}

int CUpdateOperation::RomDownloadImage(const UCL::Command& command) {
    const std::wstring image = DoubleSlashPath(command.GetFile());
    return withLoader(PortDevice(), m_deviceLock,
                      [&](auto& device) { return device.DownloadImage(image) ? 0 : errorNoDevice; });
}

int CUpdateOperation::RomJump() {
    // A chip of a group that waits for the others says so on its panel and in the log.
    const auto notice = [this](const std::wstring& text) {
        UpdateProgress(text.c_str(), 0);
        PostLog(PanelName() + L" " + text + L"\r\n", false);
    };
    return withLoader(PortDevice(), m_deviceLock, [&](auto& device) {
        int started = 0;
        if constexpr (std::is_same_v<std::decay_t<decltype(device)>, KtRomDevice>) {
            started = device.Jump(notice);
        } else {
            started = device.Jump();
        }
        return started == 1 ? 0 : errorNoDevice;
    });
}
