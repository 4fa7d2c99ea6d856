#include "tool/app/COpKtRomUpdate.h"

#include <algorithm>

#include "platform/files/CaseFold.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Time.h"
#include "tool/app/COpInfo.h"
#include "tool/app/ImageFileStream.h"
#include "tool/app/ListCommandTypes.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/ToolStrings.h"
#include "tool/devices/BoundedIo.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/KtRomDevice.h"
#include "tool/devices/KtRomLoader.h"
#include "tool/devices/KtRomProtocol.h"
#include "tool/devices/UsbHubMgr.h"

using platform::kernel::formatW;

namespace {

// RAM-kernel commands: the flash size, and programming an image aligned or not.
constexpr WORD kernelFlashSize = 6;
constexpr WORD kernelProgramAligned = 4;
constexpr WORD kernelProgram = 5;
constexpr DWORD programReadBack = 0x10000;
constexpr DWORD programNb0 = 1;

struct RklCommand {
    const wchar_t* name;
    WORD code;
};

constexpr RklCommand rklCommands[] = {
    {L"FlashInit", 1},       {L"SwapBI", 0x302},    {L"FlashBBT", 0x303},
    {L"FlashInterleave", 0x304}, {L"FlashLBA", 0x305},
};

// A ROM answers its status request at once: a look at the port's state waits no longer for it,
// so that a silent chip never holds the operation's events (a Stop, a kill) for a command's
// time-out.
constexpr DWORD statusProbeMs = 1000;

// A chip that never answers fails after the command's own time-out, as the log says.
DWORD exchangeBound(const UCL::Command& command) {
    return static_cast<DWORD>(std::max(command.GetExchangeTimeout(), 1)) * 1000;
}

}  // namespace

COpKtRomUpdate::COpKtRomUpdate(ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port, COpInfo* info)
    : CUpdateOperation(panel, port, info, 2, opComplete, ostrel::listCommandTypes(ostrel::opKtUpdate)) {}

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

bool COpKtRomUpdate::KnowsPortDevice() const {
    return m_pPort && m_pPort->GetDeviceType() == classRomBulk && StateMatches(UCL::stateBootStrap);
}

bool COpKtRomUpdate::GoesOnFromServedChip() const {
    // A served chip that still shows its ROM's identity was served by a ROM load, which leaves it
    // running the kernel it started: only a list that begins with that kernel goes on from it,
    // and asking the chip which it runs would hold up the panel.
    return KnowsPortDevice() && FirstAwaitedState() == UCL::stateRamKernel;
}

int COpKtRomUpdate::GetDeviceState() {
    const int type = m_pPort ? m_pPort->GetDeviceType() : -1;
    if (type == -1) return UCL::stateDisconnected;
    if (!KnowsPortDevice()) return stateUnrecognised;
    const auto device = PortRomDevice();
    if (!device) return UCL::stateUnknown;
    // While the worker talks to the chip, the state is the one it was last seen in.
    std::unique_lock lock(m_deviceLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        const int last = m_devState;
        return last == UCL::stateDisconnected ? UCL::stateUnknown : last;
    }
    // The ROM and a RAM kernel answer the status query differently.
    const boundedio::ScopedTimeout probe(statusProbeMs);
    std::string text;
    DWORD length = 0;
    DWORD code = 0;
    const int status = device->GetStatus(text, length, code);
    const auto word = device->LastStatusWord();
    m_statusWord = word ? static_cast<std::int64_t>(*word) : -1;
    // An image this chip was told to start answers in its stead (a ROM that answers oddly is
    // wrongSecurityMode): a kernel that refuses the request is still a RAM kernel, not its ROM.
    if (status != 0) return word && status != KtRomLoader::wrongSecurityMode ? UCL::stateRamKernel : UCL::stateUnknown;
    return length != 0 || code != 0 ? UCL::stateRamKernel : UCL::stateBootStrap;
}

std::wstring COpKtRomUpdate::AnswerWords() const {
    const std::int64_t word = m_statusWord;
    if (word < 0) return {};
    return formatW(L"It answered the status request with 0x%08X, where its ROM gives its security mode (0x%08X or "
                   L"0x%08X).",
                   static_cast<DWORD>(word), ktrom::securityClosed, ktrom::securityOpen);
}

void COpKtRomUpdate::OnStart() {
    m_active = true;
    if (StartWithoutUsableDevice()) return;
    // A chip still running the kernel an earlier run started does not answer as its ROM: a list
    // that begins by waiting for the ROM would wait for nothing.
    if (m_devState == UCL::stateRamKernel && FirstAwaitedState() != UCL::stateRamKernel) {
        RefuseStart(AnswerWords());
        return;
    }
    StartList();
}

int COpKtRomUpdate::FirstAwaitedState() const {
    const std::size_t count = m_pList ? m_pList->GetCommandCount() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const UCL::Command command = *m_pList->GetCommand(i);
        if (command.GetType() == L"find" || command.GetType() == L"boot") return UCL::GetStateNumber(command.GetBody());
    }
    return UCL::stateRamKernel;
}

bool COpKtRomUpdate::ListStartsFrom(int state) const {
    return state != UCL::stateDisconnected && state != stateUnrecognised;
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
    if (ListStartsFrom(state)) {
        StartOnArrival(event);
    } else if (state == UCL::stateDisconnected) {
        UpdateProgress(L"Please connect device.", 0);
    } else if (state == stateUnrecognised) {
        // A run still waiting for its device met one it does not serve: the panel hears it now,
        // not at the Stop.
        if (AwaitingDeviceForStart()) {
            RefuseUnrecognised();
        } else {
            UpdateProgress(L"Unrecognized device.", 0);
        }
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
    m_startAsked = false;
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
    std::optional<CListFileCheck::Problem> missing = CheckListFiles();
    int result = missing ? static_cast<int>(missing->error) : 0;
    const std::size_t count = missing ? 0 : m_pList->GetCommandCount();
    std::wstring failedStep;
    {
        std::lock_guard lock(m_stepLock);
        m_stopAwaitsStep = false;
    }
    // A stop ends the list after the command under way: a chip programmed behind the stop's word
    // would hold what its verdict denies.
    std::size_t ran = 0;
    for (; ran < count && !Killed() && !StopReported(); ++ran) {
        const UCL::Command command = *m_pList->GetCommand(ran);
        UpdateProgress(nullptr, SetProgress(2 * static_cast<int>(ran) + 1));
        result = RunStep(command);
        if (result != 0) {
            if (command.GetOnError() != L"ignore") {
                failedStep = command.GetStep();
                break;
            }
            result = 0;
        }
        UpdateProgress(nullptr, SetProgress(2 * static_cast<int>(ran) + 2));
    }
    result = ResultOfTheRun(result);
    bool stopAwaited = false;
    {
        std::lock_guard lock(m_stepLock);
        stopAwaited = m_stopAwaitsStep;
    }
    // A stop that waited for the last step, which ended well, came too late to cut anything: the
    // list completed. One that left steps undone ends the run stopped, now.
    const bool cutShort = !Killed() && stopAwaited && result == 0 && ran < count;
    if (cutShort) {
        result = errorStopped;
        ReportStopAfterStep(*m_pList->GetCommand(ran - 1), *m_pList->GetCommand(ran));
    } else if (!Killed() && (!StopReported() || stopAwaited)) {
        if (missing) {
            // The updater error alone would not say which file.
            const std::wstring error = ostrel::formatString(ostrel::IDS_UPDATER_ERROR, result,
                                                            result, CauseText(static_cast<DWORD>(result)).c_str());
            ReportResult(
                result,
                formatW(L"%s (%s)", error.c_str(), missing->command.GetFile().c_str()).c_str(), 0);
        } else if (result != 0) {
            ReportResult(result, nullptr, 0, StepFailureWords(failedStep, result));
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

int COpKtRomUpdate::RunStep(const UCL::Command& command) {
    // A wait for the chip can be left at a stop; a step that talks to it cannot.
    const std::wstring type = command.GetType();
    const bool talks =
        type == L"init" || type == L"rklCmd" || type == L"load" || type == L"program" || type == L"jump";
    if (talks) SetStepUnderWay(command.GetStep());
    const int result = RunListCommand(command);
    if (talks) SetStepUnderWay({});
    return result;
}

void COpKtRomUpdate::SetStepUnderWay(const std::wstring& step) {
    std::lock_guard lock(m_stepLock);
    m_stepUnderWay = step;
}

bool COpKtRomUpdate::StopAfterTheStepUnderWay() {
    // Under the lock: the worker, once its step has ended, sees the stop waiting for it.
    std::lock_guard lock(m_stepLock);
    if (m_stepUnderWay.empty()) return false;
    m_stopAwaitsStep = true;
    const std::wstring text =
        formatW(L"Stopping: the list ends once its step \"%s\" has ended.", m_stepUnderWay.c_str());
    UpdateProgress(text.c_str(), 0);
    PostLog(formatW(L"%s: %s\r\n", PanelName().c_str(), text.c_str()), false);
    return true;
}

void COpKtRomUpdate::ReportStopAfterStep(const UCL::Command& done, const UCL::Command& next) {
    const std::wstring text =
        ostrel::loadString(ostrel::IDS_OPERATION_STOPPED) +
        formatW(L" The flash is incomplete: the list ended after its step \"%s\", before \"%s\".",
                done.GetStep().c_str(), next.GetStep().c_str());
    ReportResult(errorStopped, text.c_str(), 0);
    m_opState = opComplete;
}

std::wstring COpKtRomUpdate::StepFailureWords(const std::wstring& step, int result) const {
    // Every failure names its step, as the update's do: a chip's refused answer names it in its
    // own words already.
    const std::wstring words = NumberedFailureWords(result);
    if (m_stepNamed || step.empty()) return words;
    return formatW(L"the step \"%s\" failed: %s", step.c_str(), words.c_str());
}

int COpKtRomUpdate::NoAnswerResult(int result) const {
    // A chip that never answered within the command's time-out fails with that number (121), as
    // one that left does with its own (1167): the number shown and its words agree. A chip that
    // said why keeps the command's result.
    if (result == 0 || FailureTextGiven() || FailureCause::First() != ERROR_SEM_TIMEOUT) return result;
    return static_cast<int>(ERROR_SEM_TIMEOUT);
}

int COpKtRomUpdate::RunCommand(const UCL::Command& command) {
    const std::wstring name = PanelName();
    const std::wstring description = command.ToString();
    const std::wstring& text = command.GetText();
    UpdateProgress(text.empty() ? nullptr : text.c_str(), 0, -1);
    PostLog(formatW(L"%s Start <CMD/> %s.\r\n", name.c_str(), description.c_str()), true);
    const std::wstring type = command.GetType();
    m_stepNamed = false;
    int result = 0;
    if (!FileStaysInside(command)) {
        // A list names files inside its own folder only.
        result = errorBadPath;
    } else if (type == L"find") {
        result = DoFind(command);
    } else if (type == L"boot") {
        result = DoBoot(command);
    } else if (type == L"init" || type == L"rklCmd" || type == L"load" || type == L"program" ||
               type == L"jump") {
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
            const int state = there ? GetDeviceState() : UCL::stateDisconnected;
            result = state == awaited ? 0 : errorWaitTimedOut;
            // The run began with a chip on the port: one that is gone, never told to restart,
            // was pulled out, whatever the wait made of it.
            if (result != 0) FailureCause::Replace(!there && !m_startAsked ? ERROR_DEVICE_NOT_CONNECTED : ERROR_SEM_TIMEOUT);
            // A chip that is there and answered, but not as the state waited for, is said as it
            // answered: the time-out alone would blame a chip that never spoke.
            if (result != 0 && there && state != stateUnrecognised && !AnswerWords().empty()) {
                SayWhy(WrongStateWords(awaited, state) + L" " + AnswerWords());
            }
            break;
        }
        const int state = m_devState;
        if (state != UCL::stateDisconnected && state != awaited) {
            SayWhy(WrongStateWords(awaited, state));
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
    const boundedio::ScopedTimeout bound(exchangeBound(command));
    result = NoAnswerResult(SayWrongAnswer(command, RomLoadFirmware(command)));
    if (result != 0) LogBootLoadFailure(command.GetFile(), result);
    return result;
}

int COpKtRomUpdate::DoDeviceCommand(const UCL::Command& command) {
    const boundedio::ScopedTimeout bound(exchangeBound(command));
    const std::wstring type = command.GetType();
    int result = 0;
    if (type == L"init") result = SayWrongAnswer(command, RomInitMemory(command));
    if (type == L"load") result = SayWrongAnswer(command, RomLoadFirmware(command));
    if (type == L"jump") result = SayWrongAnswer(command, DoJump());
    if (type == L"rklCmd") result = DoRklCommand(command);
    if (type == L"program") result = DoProgram(command);
    return NoAnswerResult(result);
}

int COpKtRomUpdate::SayWrongAnswer(const UCL::Command& command, int result) {
    const auto device = PortRomDevice();
    // Taken after every command, so that a later failure never names an earlier answer.
    const auto answer = device ? device->TakeWrongAnswer() : std::nullopt;
    if (result == 0 || !answer) return result;
    SayWhy(formatW(L"The chip refused the step \"%s\": it %s", command.GetStep().c_str(), answer->Words().c_str()));
    m_stepNamed = true;
    return result;
}

int COpKtRomUpdate::DoJump() {
    m_startAsked = true;
    const int result = RomJump();
    const auto device = PortRomDevice();
    if (result != 0 && device && device->StartRefused()) {
        SayWhy(L"The chip refused to start the image it was loaded with: the image failed the chip's check (it is cut "
               L"short, or no image for this chip).");
    }
    return result;
}

int COpKtRomUpdate::DoRklCommand(const UCL::Command& command) {
    const auto device = PortRomDevice();
    if (!device) return NoDevice();
    std::lock_guard lock(m_deviceLock);
    const ktrom::KernelReply reply = device->SendRklCommand(RklCommandCode(command.GetBody()), command.GetAddress(),
                                                            command.GetParam1(), command.GetParam2());
    return -static_cast<int>(reply.ack);
}

int COpKtRomUpdate::DoProgram(const UCL::Command& command) {
    const auto device = PortRomDevice();
    if (!device) return NoDevice();
    std::lock_guard lock(m_deviceLock);
    const ktrom::KernelReply size = device->SendRklCommand(kernelFlashSize, 0, 0, 0);
    if (size.ack != 0) return -static_cast<int>(size.ack);
    const std::wstring path = FilePath(command.GetFile());
    // Read a block at a time as the chip takes it, never held whole.
    ImageFileStream image(path);
    if (image.GetOpenError() != 0) return errorCannotOpen;
    const std::uint64_t length = image.GetLength();
    // The whole image must fit: one byte more would be written past the flash.
    const std::uint64_t flashBytes = std::uint64_t(size.length) * 1024;
    if (length > flashBytes) {
        SayWhy(formatW(L"The image (%llu bytes) is larger than the chip's flash (%llu bytes, %lu KB).",
                       static_cast<unsigned long long>(length), static_cast<unsigned long long>(flashBytes),
                       static_cast<unsigned long>(size.length)));
        return errorImageTooLarge;
    }
    const std::size_t dot = path.rfind(L'.');
    const bool nb0 = dot != std::wstring::npos && platform::files::equalsIgnoringCase(path.substr(dot), L".nb0");
    UpdateProgress(nullptr, 0, static_cast<int>(length), 0);
    const WORD kernelCommand = command.IsAligned() ? kernelProgramAligned : kernelProgram;
    const DWORD flags = (command.GetReadback() ? programReadBack : 0) | (nb0 ? programNb0 : 0);
    if (!device->ProgramFlash(image, command.GetAddress(), kernelCommand, flags, ProgressFunctor())) return 1;
    UpdateProgress(nullptr, 0, -1, 0);
    return 0;
}
