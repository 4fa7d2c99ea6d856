#include "tool/app/COpUtpUpdate.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <vector>

#include "platform/files/FileSystem.h"
#include "platform/kernel/Devices.h"

#include "platform/desktop/PrivateProfile.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Time.h"
#include "tool/app/COpInfo.h"
#include "tool/app/ListCommandTypes.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/ProfilePaths.h"
#include "tool/app/RunFolder.h"
#include "tool/devices/BoundedIo.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/HidDevice.h"
#include "tool/devices/KtRomDevice.h"
#include "tool/devices/QsPitc.h"
#include "tool/devices/ReadBackFile.h"
#include "tool/devices/UsbHubMgr.h"
#include "tool/devices/Volume.h"
#include "tool/devices/api/HidPitcReadWrite.h"
#include "tool/devices/api/HidRequestSense.h"

using platform::kernel::formatW;

namespace {

constexpr int errorFileNotFound = 2;

struct Reason {
    int error;
    const wchar_t* text;
};

constexpr Reason reasons[] = {
    {-65535, L"No response from device."},
    {-65534, L"Wrong device found."},
    {-65530, L"Operation is timeout."},
    {-65520, L"Failed to write log."},
    {-65519, L"Value beyonds range."},
    {-65518, L"command body format is wrong."},
    {-109, L"Failed to blow GP lock bit."},
    {-108, L"Failed to blow GP."},
    {-107, L"GP value is non-Zero."},
    {-106, L"Failed to read GP."},
    {-105, L"GP is locked."},
    {-104, L"UID is not in defective range."},
    {-103, L"Failed to read UID."},
    {-102, L"Wrong coordinate YYXX."},
    {-101, L"Wrong wafer ID."},
    {-22, L"Command is not supported by device."},
    {-1, L"Operation is not completed."},
};

constexpr const wchar_t* unknownReason = L"Reason is unknown";

int hexId(const std::wstring& text) { return static_cast<int>(std::wcstoul(text.c_str(), nullptr, 16)); }

// The text from `from` up to the next ","; npos in `end` when there is no ",".
std::wstring upToComma(const std::wstring& body, std::size_t from, std::size_t& end) {
    end = body.find(L',', from);
    return body.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

COpUtpUpdate::COpUtpUpdate(ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port, COpInfo* info)
    : CUpdateOperation(panel, port, info, 1, opComplete, ostrel::listCommandTypes(ostrel::opUtpUpdate)) {
    // The updater's volume and the finished device are known to the device classes by the ids
    // this list names.
    if (DeviceDirectory* directory = DeviceDirectory::Current()) {
        if (DeviceClass* volumes = directory->ClassOfType(2)) {
            auto updater = m_stateDevices.find(UCL::stateUpdater);
            if (updater != m_stateDevices.end() && updater->second) {
                volumes->SetVidPid(static_cast<std::uint16_t>(hexId(updater->second->GetVid())),
                                   static_cast<std::uint16_t>(hexId(updater->second->GetPid())));
            } else {
                volumes->SetVidPid(0, 0);
            }
        }
        auto finished = m_stateDevices.find(UCL::stateFinished);
        DeviceClass* customers = directory->ClassOfType(8);
        if (customers && finished != m_stateDevices.end() && finished->second) {
            customers->AddUsbId(static_cast<std::uint16_t>(hexId(finished->second->GetVid())),
                                static_cast<std::uint16_t>(hexId(finished->second->GetPid())));
        }
    }
}

COpUtpUpdate::~COpUtpUpdate() { Kill(); }

const wchar_t* COpUtpUpdate::DeviceReason(int error) {
    for (const Reason& reason : reasons) {
        if (reason.error == error) return reason.text;
    }
    return unknownReason;
}

const wchar_t* COpUtpUpdate::OpStateName(int state) {
    switch (state) {
    case opInvalid: return L"OP_INVALID";
    case opWaitingForDevice: return L"WAITING_FOR_DEVICE";
    case opComplete: return L"OP_COPMLETE";
    default: return L"OP_UNKNOWN_STATE";
    }
}

std::wstring COpUtpUpdate::PullPath(const std::wstring& path, int panelIndex) {
    const std::wstring index = std::to_wstring(panelIndex);
    const std::size_t nameStart = path.find_last_of(L"\\/");
    const std::size_t dot = path.rfind(L'.');
    // Only a dot of the file name itself counts, not one of a folder.
    if (dot != std::wstring::npos && (nameStart == std::wstring::npos || dot > nameStart)) {
        return path.substr(0, dot) + index + path.substr(dot);
    }
    return path + index;
}

std::vector<ostrel::ReadBack> COpUtpUpdate::ReadBacks() const {
    std::vector<ostrel::ReadBack> readBacks;
    if (!m_pList) return readBacks;
    unsigned long long largestSent = 0;
    for (std::size_t i = 0; i < m_pList->GetCommandCount(); ++i) {
        const UCL::Command command = *m_pList->GetCommand(i);
        if (command.GetType() == L"push" && !command.GetFile().empty())
            largestSent = std::max(largestSent, FileBytes(FilePath(command.GetFile())));
    }
    for (std::size_t i = 0; i < m_pList->GetCommandCount(); ++i) {
        const UCL::Command command = *m_pList->GetCommand(i);
        if (command.GetType() == L"pull")
            readBacks.push_back({PullPath(ostrel::runFolderPath(command.GetFile()), PanelIndex()), largestSent});
        if (command.GetType() == L"read") readBacks.push_back({FilePath(command.GetFile()), command.GetLength()});
    }
    return readBacks;
}

unsigned long long COpUtpUpdate::FileBytes(const std::wstring& path) {
    const auto host = platform::files::hostPath(path);
    std::error_code error;
    const auto bytes = host ? std::filesystem::file_size(*host, error) : 0;
    return error ? 0 : bytes;
}

std::array<COpUtpUpdate::IdRange, COpUtpUpdate::idRangeCount> COpUtpUpdate::GetIdRanges() const {
    std::lock_guard lock(m_rangeLock);
    return m_idRanges;
}

int COpUtpUpdate::GetDeviceState() { return PortState(); }

int COpUtpUpdate::PortState() const {
    switch (m_pPort ? m_pPort->GetDeviceType() : -1) {
    case -1:
        return UCL::stateDisconnected;
    case 0:
    case 3:
    case 4:
        return StateMatches(UCL::stateRecovery) ? UCL::stateRecovery : stateUnrecognised;
    case 5:
        return StateMatches(UCL::stateBootStrap) ? UCL::stateBootStrap : stateUnrecognised;
    case 2:
        if (StateMatches(UCL::stateUserMsc)) return UCL::stateUserMsc;
        return StateMatches(UCL::stateUpdater) ? UCL::stateUpdater : stateUnrecognised;
    case 8:
        return UCL::stateFinished;
    default:
        return stateUnrecognised;
    }
}

void COpUtpUpdate::OnStart() {
    m_devState = GetDeviceState();
    if (m_devState == UCL::stateUpdater) {
        CreateUtp();
    }
    if (StartWithoutUsableDevice()) return;
    switch (m_devState) {
    case UCL::stateFinished:
        UpdateProgress(L"burned device, please plug out.", progressFinished);
        SendPanelEvent(ostrel::panelFinished, 0);
        break;
    default:
        if (ListStartsFrom(m_devState)) {
            StartList();
        } else {
            RefuseStart();
        }
        break;
    }
}

bool COpUtpUpdate::ListStartsFrom(int state) const {
    return state == UCL::stateRecovery || state == UCL::stateBootStrap;
}

bool COpUtpUpdate::IsDeviceEvent(int event) const { return event >= evDeviceArrival && event <= evVolumeRemoval; }

void COpUtpUpdate::OnDeviceEvent(int event) {
    const int state = m_devState;
    PostLog(formatW(L"%s UtpUpdate Event: %s Msg: %s DevState: %s OpState: %s\r\n", PanelName().c_str(),
                    EventName(event), L"(null)", UCL::GetStateName(state).c_str(), OpStateName(m_opState)),
            false);
    if (event == evVolumeArrival && state == UCL::stateUpdater) {
        CreateUtp();
    } else if (event == evVolumeRemoval) {
        ReleaseUtp();
    }
    // While the list runs its own commands follow the device through its resets: its leaving
    // between two commands neither resets the main bar nor asks for a device.
    // Busy means running its commands: the worker thread outlives the list's report by a little,
    // and a chip pulled out right after a failure is no step of the list.
    const bool listBusy = m_waiting || m_listRunning != 0;
    if (state != UCL::stateDisconnected) {
        if (ListStartsFrom(state)) {
            // A chip the run followed (back in its ROM, refusing what the run wrote) is no new
            // chip to write.
            StartOnArrival(event);
        } else if (state == stateUnrecognised) {
            // A run still waiting for its device met one it does not serve: the panel hears it
            // now, not at the Stop.
            if (AwaitingDeviceForStart()) {
                RefuseUnrecognised();
            } else {
                UpdateProgress(L"Unrecognized device.", progressReset);
            }
        } else if (state == UCL::stateFinished && !listBusy && !m_listFinishedDevice) {
            // Only a device that was finished before it came; the chip the list itself took to
            // its finished state is the list's success.
            SendPanelEvent(ostrel::panelFinished, 0);
        } else if (state != UCL::stateFinished && AwaitingDeviceForStart()) {
            // The device a Start asked for came, but not where the list starts.
            RefuseStart();
        }
    } else {
        m_listFinishedDevice = false;
        if (!listBusy) UpdateProgress(L"Please connect device.", progressReset);
    }
    // A waiting find looks again now, not at its next poll.
    SetEvent(m_hDeviceChanged.get());
}

std::wstring COpUtpUpdate::FailureMessage(int error, const std::wstring& text, const std::wstring& cause) const {
    const wchar_t* reason = DeviceReason(error);
    // The device's reason leads where it has one; "Reason is unknown" before the cause's own
    // words would only contradict them.
    if (reason == unknownReason) return formatW(L"%s %s", text.c_str(), cause.c_str());
    return formatW(L"%s,%s %s", reason, text.c_str(), cause.c_str());
}

int COpUtpUpdate::RunList() {
    m_listRunning = 1;
    m_listFinishedDevice = false;
    m_startTick = GetTickCount();
    const std::wstring section = m_pOpInfo ? m_pOpInfo->GetUclSection() : std::wstring();
    if (!m_pList) {
        ReportResult(errorNoResponse,
                     formatW(L"No <CMD/>s. Can not find \"%s\" <LIST/> in ucl.xml file.", section.c_str()).c_str(),
                     0);
        m_listRunning = 0;
        return errorNoResponse;
    }
    const std::wstring listName = m_pList->GetName();
    m_opState = opListRunning;
    PostLog(formatW(L"%s Start processing %s <LIST/>.\r\n", PanelName().c_str(), listName.c_str()), true);
    std::wstring failed;
    // Only what the list's own commands make the device do counts for its waits.
    ClearReturn();
    const int result = ResultOfTheRun(RunCommands(failed));

    // The commands are done before the outcome is told: a device event that follows the report
    // is no step of this list.
    m_listRunning = 0;
    if (Killed() || StopReported()) {
        // The stop report was the run's last word.
        m_startTick = 0;
    } else if (result == 0) {
        if (m_pPanel)
            m_pPanel->AddRunTime(GetTickCount() - m_startTick);
        m_startTick = 0;
        m_opState = opComplete;
        ReportResult(0, nullptr, opComplete);
    } else if (m_opState != opComplete) {
        ReportResult(result, failed.c_str(), 0, RunFailureWords(result));
        PostLog(formatW(L"%s Finished processing %s <LIST/> : %s code=%d.\r\n", PanelName().c_str(),
                        listName.c_str(), L"FAIL", result),
                true);
    }
    return result;
}

int COpUtpUpdate::RunCommands(std::wstring& failed) {
    if (auto missing = CheckListFiles()) {
        failed = formatW(L"the step \"%s\" cannot use the file \"%s\":", missing->command.GetStep().c_str(),
                         missing->command.GetFile().c_str());
        return static_cast<int>(missing->error);
    }
    const std::size_t count = m_pList->GetCommandCount();
    std::size_t i = 0;
    int repeats = 0;
    int result = 0;
    while (i < count && !Stopping()) {
        const UCL::Command command = *m_pList->GetCommand(i);
        const std::wstring& text = command.GetText();
        // A wait looks for the device leaving and coming back since the command before it began
        // (a drop, a jump, a reset), also when it was back before the wait began.
        if (!WaitsForTheDevice(command)) ClearReturn();
        UpdateProgress(text.empty() ? nullptr : text.c_str(), SetProgress(static_cast<int>(i) + 1), -1);
        result = RunListCommand(command);
        if (result == 0) {
            ++i;
            continue;
        }
        const std::wstring onError = command.GetOnError();
        if (onError == L"ignore") {
            result = 0;
            UpdateProgress(nullptr, SetProgress(static_cast<int>(i) + 1));
            ++i;
            continue;
        }
        if (onError == L"rollback" && result == errorWrongDevice) {
            i = 0;
            continue;
        }
        if (onError == L"repeat" && ++repeats < 3) {
            continue;
        }
        if (onError == L"repeat") {
            repeats = 0;
        }
        failed = formatW(L"the step \"%s\" failed:", command.GetStep().c_str());
        break;
    }
    return result;
}

bool COpUtpUpdate::WaitsForTheDevice(const UCL::Command& command) {
    const std::wstring type = command.GetType();
    return type == L"find" || type == L"boot";
}

int COpUtpUpdate::RunCommand(const UCL::Command& command) {
    const std::wstring description = command.ToString();
    const std::wstring name = PanelName();
    PostLog(formatW(L"%s Start <CMD/> %s.\r\n", name.c_str(), description.c_str()), false);
    const std::wstring type = command.GetType();
    int result = 0;
    bool quiet = false;
    if (!FileStaysInside(command)) {
        // A list names files inside its own folder only.
        result = errorBadPath;
    } else if (type == L"push") {
        result = DoPush(command, quiet);
    } else if (type == L"pull") {
        result = DoPull(command);
    } else if (type == L"drop") {
        result = DoDrop(command);
    } else if (type == L"find") {
        result = DoFind(command);
    } else if (type == L"log") {
        result = DoLog(command);
    } else if (type == L"boot") {
        result = DoBoot(command);
    } else if (type == L"init" || type == L"load" || type == L"read" || type == L"jump" ||
               type == L"reset" || type == L"burn") {
        result = DoDeviceCommand(command);
    }
    if (!quiet) {
        PostLog(formatW(L"%s Finished <CMD/> %s %s code=0x%x.\r\n", name.c_str(), description.c_str(),
                        result == 0 ? L"SUCCESS" : L"FAIL", result),
                true);
    }
    return result;
}

int COpUtpUpdate::DoPush(const UCL::Command& command, bool& quiet) {
    std::wstring body = command.GetBody();
    const std::wstring file = command.GetFile();
    if (file.empty() && body.find(L"GenNewUID") != std::wstring::npos && !SubstituteIds(body)) {
        quiet = true;
        return errorLog;
    }
    auto utp = HoldUtp();
    if (!utp) {
        quiet = true;
        return NoTransport();
    }
    if (file.empty()) {
        return DeviceOutcome(*utp, utp->UtpCommand(body));
    }
    return DeviceOutcome(*utp, utp->UtpWrite(body, FilePath(file), ProgressFunctor()));
}

int COpUtpUpdate::NoTransport() const {
    // The transport goes with the updater's volume: the event thread lets it go when the volume
    // leaves, which may come before this command began. Whichever thread saw it first, the chip
    // left.
    if (PortState() != UCL::stateUpdater) FailureCause::Note(ERROR_DEVICE_NOT_CONNECTED);
    return errorLog;
}

int COpUtpUpdate::DeviceOutcome(const UpdateTransportProtocol& utp, int result) {
    // A request that failed on its way leaves a reply that only looks like the device's.
    if (result != 0 && utp.EndedByDevice() && FailureCause::First() == 0) SayWhy(DeviceResultWords(result));
    return result;
}

int COpUtpUpdate::DoPull(const UCL::Command& command) {
    auto utp = HoldUtp();
    if (!utp) {
        return NoTransport();
    }
    const std::wstring path = PullPath(ostrel::runFolderPath(command.GetFile()), PanelIndex());
    const int result = DeviceOutcome(*utp, utp->UtpRead(command.GetBody(), path, ProgressFunctor()));
    TellDroppedReadBack(path, utp->DroppedEarlierFile());
    return result;
}

void COpUtpUpdate::TellDroppedReadBack(const std::wstring& path, std::optional<unsigned long long> bytes) {
    if (!bytes) return;
    PostLog(formatW(L"%s: the read-back an earlier run left (%llu bytes: %s) is dropped to make room for the new "
                    L"one.\r\n",
                    PanelName().c_str(), *bytes, ostrel::shownPath(path).c_str()),
            false);
}

int COpUtpUpdate::DoDrop(const UCL::Command& command) {
    auto utp = HoldUtp();
    if (!utp) {
        return NoTransport();
    }
    const int information = utp->UtpDrop(command.GetBody());
    // Only a PASS means the device took the command and left.
    return utp->IsDropped() ? 0 : DeviceOutcome(*utp, information);
}

int COpUtpUpdate::DoFind(const UCL::Command& command) {
    int result = errorTimeout;
    m_opState = opWaitingForDevice;
    m_waiting = true;
    ReleaseUtp();
    const int awaited = UCL::GetStateNumber(command.GetBody());
    m_awaitedState = awaited;
    // The list's time-out bounds the device's pace, which the scale of the tool's own pauses
    // leaves alone: scaled, it would end the wait before a loaded system has even announced a
    // device that came in time.
    const DWORD timeout = static_cast<DWORD>(std::max(command.GetTimeout(), 0)) * 1000;
    if (m_pPort && m_pPort->GetDeviceType() != -1 && GetDeviceState() == awaited) {
        if (awaited == UCL::stateUpdater) {
            // The list goes on talking to the updater: it needs the transport it just dropped.
            CreateUtp();
        }
        AwaitEventThread(awaited);
        EndWait();
        return 0;
    }
    const DWORD start = GetTickCount();
    m_prevDevState = m_devState.load();
    bool returned = false;
    for (;;) {
        if (Stopping()) {
            result = errorNotCompleted;
            break;
        }
        returned = returned || TakeReturn();
        const int state = GetDeviceState();
        // The awaited state ends the wait as soon as it holds: a departure whose broadcast
        // never came would otherwise hold the list until the time-out.
        if (returned || state == awaited) {
            if (state != awaited) {
                SayWhy(WrongStateWords(awaited, state));
                result = errorWrongDevice;
                break;
            }
            if (awaited != UCL::stateUpdater || HasUtp()) {
                result = 0;
                break;
            }
            // The transport comes with the volume: keep polling for it.
        }
        if (GetTickCount() - start >= timeout) {
            if (m_pPort) m_pPort->Refresh();
            const int current = GetDeviceState();
            if (current == UCL::stateDisconnected) {
                PostLog(formatW(L"%s Current state: %d \r\n", PanelName().c_str(), UCL::stateDisconnected), false);
                FailureCause::Replace(ERROR_SEM_TIMEOUT);
                result = errorTimeout;
            } else if (current == awaited) {
                if (current == UCL::stateUpdater && !HasUtp()) CreateUtp();
                result = 0;
            } else {
                SayWhy(WrongStateWords(awaited, current));
                result = errorWrongDevice;
            }
            break;
        }
        if (!PauseUntilDeviceChange(pollMs)) {
            result = errorNotCompleted;
            break;
        }
    }
    if (result == 0) AwaitEventThread(awaited);
    EndWait();
    return result;
}

void COpUtpUpdate::EndWait() {
    // The return this wait saw (or the arrival it waited for) is spent: a later wait looks for a
    // new one.
    ClearReturn();
    m_waiting = false;
}

void COpUtpUpdate::AwaitEventThread(int awaited) {
    // The list's own finished chip is no later device that was finished before it came.
    if (awaited == UCL::stateFinished) m_listFinishedDevice = true;
    // The port shows the device before its arrival has gone round the device manager, the panel
    // and this operation's event thread. While a find waits, that arrival belongs to the list:
    // give it a few polls to arrive before the list goes on (and maybe ends).
    for (int polls = 0; polls < arrivalPolls && m_devState != awaited && !Stopping(); ++polls) {
        if (!PauseUntilDeviceChange(pollMs / 10)) break;
    }
}

int COpUtpUpdate::DoBoot(const UCL::Command& command) {
    const int found = DoFind(command);
    if (found != 0) {
        PostLog(formatW(L"%s DoBoot() - Failed to find device in Recovery mode. (err=%d)\r\n", PanelName().c_str(),
                        found),
                true);
        return found;
    }
    const int result = DoDeviceCommand(command);
    if (result != 0) LogBootLoadFailure(command.GetFile(), result);
    return result;
}

int COpUtpUpdate::DoDeviceCommand(const UCL::Command& command) {
    // A chip that never answers fails after the command's own time-out, whatever its transport.
    const boundedio::ScopedTimeout bound(CommandTimeout(command) * 1000);
    const std::wstring type = command.GetType();
    const int index = m_pPort ? m_pPort->GetDeviceType() : -1;
    if (type == L"boot") return LoadBootImage(command, index);
    if (type == L"init") return RomInitMemory(command);
    if (type == L"load") return RomLoadFirmware(command);
    if (type == L"read") return index == classRomBulk ? DoRead(command) : 0;
    if (type == L"jump") return index == classRomBulk || index == classRomHid ? RomJump() : 0;
    if (type == L"reset") {
        const auto device = PortRomDevice();
        if (!device) return NoDevice();
        std::lock_guard lock(m_deviceLock);
        return device->ResetDevice() == 0 ? 0 : errorNoDevice;
    }
    if (type == L"burn") return DoBurn(command);
    return 0;
}

int COpUtpUpdate::LoadBootImage(const UCL::Command& command, int index) {
    if (index == classRomBulk || index == classRomHid) return RomDownloadImage(command);
    return LoadRecoveryImage(command, index);
}

int COpUtpUpdate::DoRead(const UCL::Command& command) {
    const auto device = PortRomDevice();
    if (!device) return NoDevice();
    const DWORD length = command.GetLength();
    UpdateProgress(nullptr, 0, static_cast<int>(length), 0);
    std::vector<BYTE> memory;
    try {
        memory.resize(length);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    {
        std::lock_guard lock(m_deviceLock);
        if (!device->ReadMemory(command.GetAddress(), length, memory.data())) return 1;
    }
    // Only memory that was read replaces the file, and only whole.
    const std::wstring path = FilePath(command.GetFile());
    ReadBackFile file(path);
    file.Expect(memory.size());
    file.Append(memory);
    const DWORD error = file.Keep();
    TellDroppedReadBack(path, file.Dropped());
    if (error != ERROR_SUCCESS) return static_cast<int>(error);
    UpdateProgress(nullptr, 0, -1, 0);
    return 0;
}

DWORD COpUtpUpdate::SelectAlternative(const UCL::Command& command, int index) {
    const std::wstring condition = command.GetIf();
    if (condition.empty() || index != classHid) return 0;
    const auto device = std::dynamic_pointer_cast<HidDevice>(PortDevice());
    if (!device) {
        m_habState = habFailed;
        return 0;
    }
    std::lock_guard lock(m_deviceLock);
    const INT32 mode = device->GetSecurityMode(CommandTimeout(command));
    // A chip that did not answer (it left, it is silent) chose no alternative.
    if (const DWORD error = device->GetSecurityModeError()) return error;
    const wchar_t* word = mode == 0 ? L"HabDisable" : L"HabEnable";
    if (condition == word) {
        m_habState = habMatched;
    } else if (m_habState == habSkipped) {
        // Two alternatives in a row did not match.
        m_habState = habFailed;
    } else if (m_habState == habMatched) {
        m_habState = habDone;
    } else {
        m_habState = habSkipped;
    }
    return 0;
}

UINT COpUtpUpdate::CommandTimeout(const UCL::Command& command) {
    return static_cast<UINT>(std::max(command.GetExchangeTimeout(), 1));
}

int COpUtpUpdate::LoadRecoveryImage(const UCL::Command& command, int index) {
    if (const DWORD error = SelectAlternative(command, index)) return static_cast<int>(error);
    if (!command.GetIf().empty()) {
        if (m_habState == habSkipped || m_habState == habDone) return 0;
        if (m_habState == habFailed) return NoDevice();
    }
    const auto device = std::dynamic_pointer_cast<HidDevice>(PortDevice());
    if (!device) return NoDevice();
    std::lock_guard lock(m_deviceLock);
    QsPitc loader(*device, FilePath(command.GetFile()), QsFwComponent::sourceFileThenResource, 0);
    loader.SetTimeout(CommandTimeout(command));
    if (loader.GetImage().GetLoadError() != 0) return static_cast<int>(loader.GetImage().GetLoadError());
    UpdateProgress(nullptr, 0, static_cast<int>(loader.GetImage().GetDataSize()), 0);
    const DWORD result = loader.DownloadPitc(ProgressFunctor());
    if (result != 0 && loader.GetDeviceStatus() != 0) {
        // The device's own answer is the cause, not whatever the transport met on the way.
        SayWhy(loader.GetSenseCode() != 0
                   ? formatW(L"The device ended the command with sense code 0x%x.", loader.GetSenseCode())
                   : formatW(L"The device ended the command with status %d.", loader.GetDeviceStatus()));
    }
    if (result != 0) return static_cast<int>(result);
    UpdateProgress(nullptr, 0, -1, 0);
    return 0;
}

int COpUtpUpdate::DoBurn(const UCL::Command& command) {
    const std::shared_ptr<Device> device = PortDevice();
    if (!device) return NoDevice();
    std::lock_guard lock(m_deviceLock);
    api::HidPitcWrite write(command.GetAddress(), command.GetLength(), 0, nullptr, 0);
    write.SetTimeout(CommandTimeout(command));
    BYTE status = 0;
    const DWORD result = device->SendCommand(write, &status);
    if (result != 0 || status == 0) return static_cast<int>(result);
    // The device has more to say about the write.
    api::HidPitcRequestSense sense;
    sense.SetTimeout(CommandTimeout(command));
    const DWORD asked = device->SendCommand(sense);
    return static_cast<int>(asked == 0 ? sense.GetSenseCode() : asked);
}

int COpUtpUpdate::DoLog(const UCL::Command& command) {
    const std::wstring file = command.GetFile();
    if (file.empty()) {
        return errorFileNotFound;
    }
    const std::wstring body = command.GetBody();
    const std::wstring path = FilePath(file);
    std::lock_guard lock(m_rangeLock);
    if (startsWith(body, L"readRange:")) return ReadRanges(body, path);
    if (startsWith(body, L"readValue:")) return ReadValues(body, path);
    if (startsWith(body, L"write:")) return WriteValues(body, path);
    return 0;
}

int COpUtpUpdate::ReadRanges(const std::wstring& body, const std::wstring& path) {
    std::size_t entry = 0;
    for (std::size_t pos = body.find(L"section"); pos != std::wstring::npos; pos = body.find(L"section", pos + 1)) {
        const std::size_t equals = body.find(L'=', pos);
        if (equals == std::wstring::npos) break;
        if (entry == idRangeCount) {
            // The table holds ten ranges.
            return errorFormat;
        }
        std::size_t end = 0;
        IdRange& range = m_idRanges[entry++];
        range.name = upToComma(body, equals + 1, end);
        range.lower = static_cast<int>(GetPrivateProfileIntW(range.name.c_str(), L"START", 1, path.c_str()));
        range.upper = static_cast<int>(GetPrivateProfileIntW(range.name.c_str(), L"END", 1, path.c_str()));
    }
    return 0;
}

int COpUtpUpdate::ReadValues(const std::wstring& body, const std::wstring& path) {
    const std::size_t section = body.find(L"section=");
    if (section == std::wstring::npos) {
        return errorFormat;
    }
    std::size_t end = 0;
    m_currentSection = upToComma(body, section + 8, end);
    for (std::size_t pos = body.find(L"key="); pos != std::wstring::npos; pos = body.find(L"key=", pos + 4)) {
        const std::wstring name = upToComma(body, pos + 4, end);
        if (end == std::wstring::npos) return errorFormat;
        IdRange* range = FindRange(name);
        if (!range) return errorLog;
        const int value =
            static_cast<int>(GetPrivateProfileIntW(m_currentSection.c_str(), name.c_str(), 1, path.c_str()));
        if (value < range->lower || value >= range->upper) return errorRange;
        range->current = value;
    }
    return 0;
}

int COpUtpUpdate::WriteValues(const std::wstring& body, const std::wstring& path) {
    std::size_t end = 0;
    const std::size_t section = body.find(L"section=");
    if (section != std::wstring::npos) {
        const std::wstring name = upToComma(body, section + 8, end);
        if (end != std::wstring::npos) m_currentSection = name;
    }
    for (std::size_t pos = body.find(L"$("); pos != std::wstring::npos; pos = body.find(L"$(", pos + 2)) {
        const std::size_t close = body.find(L")+=", pos + 2);
        if (close == std::wstring::npos) break;
        const std::wstring name = body.substr(pos + 2, close - pos - 2);
        const std::wstring increment = upToComma(body, close + 3, end);
        if (end == std::wstring::npos) break;
        IdRange* range = FindRange(name);
        if (!range) return errorLog;
        const int value =
            static_cast<int>(GetPrivateProfileIntW(m_currentSection.c_str(), name.c_str(), 1, path.c_str()));
        range->next = value + static_cast<int>(std::wcstol(increment.c_str(), nullptr, 10));
        if (range->next < range->lower || range->next > range->upper) return errorRange;
        if (!WritePrivateProfileStringW(m_currentSection.c_str(), name.c_str(), formatW(L"0x%0x", range->next).c_str(),
                                        path.c_str())) {
            return errorLog;
        }
    }
    return 0;
}

COpUtpUpdate::IdRange* COpUtpUpdate::FindRange(const std::wstring& name) {
    for (IdRange& range : m_idRanges) {
        if (!range.name.empty() && devicetext::equalNoCase(range.name, name)) return &range;
    }
    return nullptr;
}

bool COpUtpUpdate::SubstituteIds(std::wstring& body) {
    std::lock_guard lock(m_rangeLock);
    std::size_t pos = body.find(L"$(");
    while (pos != std::wstring::npos) {
        const std::size_t close = body.find(L')', pos + 2);
        if (close == std::wstring::npos) break;
        IdRange* range = FindRange(body.substr(pos + 2, close - pos - 2));
        if (!range) return false;
        const std::wstring value = formatW(L"0x%x", range->current);
        body.replace(pos, close + 1 - pos, value);
        pos = body.find(L"$(", pos + value.size());
    }
    return true;
}

void COpUtpUpdate::CreateUtp() {
    auto volume = std::dynamic_pointer_cast<Volume>(PortDevice());
    // The old one lets go of the volume before the new one locks it.
    ReleaseUtp();
    auto fresh = std::make_shared<UpdateTransportProtocol>(volume);
    std::lock_guard lock(m_utpLock);
    m_pUtp = std::move(fresh);
}

void COpUtpUpdate::ReleaseUtp() {
    std::shared_ptr<UpdateTransportProtocol> old;
    {
        std::lock_guard lock(m_utpLock);
        old = std::move(m_pUtp);
        m_pUtp.reset();
    }
    if (old && old.use_count() > 1) {
        // A command still uses it: it sees the volume gone and ends; it frees the object.
        old->DetachVolume();
    }
}

std::shared_ptr<UpdateTransportProtocol> COpUtpUpdate::HoldUtp() const {
    std::lock_guard lock(m_utpLock);
    return m_pUtp;
}

bool COpUtpUpdate::HasUtp() const {
    std::lock_guard lock(m_utpLock);
    return m_pUtp != nullptr;
}
