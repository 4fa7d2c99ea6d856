#include "tool/app/CPortMgrDlg.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

#include "platform/desktop/AnsiText.h"
#include "platform/desktop/AppSettings.h"
#include "platform/kernel/Comm.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Format.h"
#include "tool/app/COpMonitor.h"
#include "tool/app/COperation.h"
#include "tool/app/LogLine.h"
#include "tool/app/COpInfo.h"
#include "tool/app/CPlayerProfile.h"
#include "tool/app/CQsOstrelApp.h"
#include "tool/app/CUpdateOperation.h"
#include "tool/app/OperationType.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"
#include "tool/app/ToolStrings.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/UsbHubMgr.h"

namespace {

using namespace ostrel;

platform::desktop::AppSettings& settings() { return platform::desktop::appSettings(); }

// Shared by every panel: the last progress values echoed.
struct Echoes {
    std::mutex lock;
    int lastMain = INT_MIN;
    int lastSecondary = 0;
};

Echoes& echoes() {
    static Echoes instance;
    return instance;
}

std::atomic<bool> g_operationsCompleted{false};

constexpr const wchar_t* burnedDevice = L"burned device";

// The device manager that runs in this process (the application's, or a test's own).
DeviceManager* runningManager() { return dynamic_cast<DeviceManager*>(DeviceDirectory::Current()); }

std::shared_ptr<usb::Hub> hubNamed(const std::wstring& hubName) {
    usb::HubMgr* hubs = usb::HubMgr::Instance();
    return hubs ? hubs->FindHubByPath(hubName) : nullptr;
}

// "Hub 1, Port 5", or "port 5 of the hub NAME" when no hub has that name.
std::wstring portName(const std::wstring& hubName, int hubIndex) {
    const auto hub = hubNamed(hubName);
    return hub ? platform::kernel::formatW(L"Hub %d, Port %d", hub->GetIndex(), hubIndex)
               : platform::kernel::formatW(L"port %d of the hub %s", hubIndex, hubName.c_str());
}

// A saved port that is not there, and why: "Hub 1, Port 5 is dropped: the hub has 4 ports."
std::wstring missingPortText(const std::wstring& hubName, int hubIndex) {
    const auto hub = hubNamed(hubName);
    if (!hub) {
        return portName(hubName, hubIndex) + L" is dropped: no such hub.";
    }
    const int count = hub->GetPortCount();
    return portName(hubName, hubIndex) +
           platform::kernel::formatW(L" is dropped: the hub has %d port%s.", count, count == 1 ? L"" : L"s");
}

// The number a saved "Hub Index" gives, as the tool writes it (-1 for none, also when it is
// missing), or null for any other text.
std::optional<int> portNumberOf(std::wstring_view text) {
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return -1;
    const bool negative = text.front() == L'-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + (c - L'0');
        if (value > INT_MAX) return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

// The panel's registration with the device manager. The manager may still be calling it while
// the panel unregisters; detaching waits for such a call and stops later ones.
class CPortMgrDlg::Listener {
public:
    explicit Listener(CPortMgrDlg* panel) : m_panel(panel) {}

    int operator()(const DeviceClass::NotifyStruct& record) {
        std::lock_guard lock(m_mutex);
        if (m_panel) m_panel->OnDeviceChange(record);
        return 0;
    }
    void Detach() {
        std::lock_guard lock(m_mutex);
        m_panel = nullptr;
    }

private:
    std::mutex m_mutex;
    CPortMgrDlg* m_panel;
};

CPortMgrDlg::CPortMgrDlg(CWnd* frame, int index, ProfileSource profile)
    : m_frame(frame), m_index(index), m_profileSource(std::move(profile)) {}

CPortMgrDlg::~CPortMgrDlg() {
    if (GetSafeHwnd()) {
        DestroyWindow();
    }
    // Without a window (creation failed) the operations still go in order.
    OnDestroy();
}

BOOL CPortMgrDlg::Create(const std::optional<Binding>& binding, const std::vector<const CPortMgrDlg*>& before) {
    if (!CreateEx()) {
        return FALSE;
    }
    // A binding given holds even where the settings could not keep it.
    const StoredBinding stored =
        binding ? StoredBinding{binding->hubName, {}, binding->hubIndex} : StoredBinding::Read(GetName());
    {
        std::lock_guard lock(m_lock);
        m_view.secondaryVisible = false;
        m_view.drivesLabel = loadString(IDS_DRIVES_LABEL);
        m_view.title = loadString(IDS_UNASSIGNED);
        m_hubName = stored.hubName;
        m_hubIndex = stored.hubIndex.value_or(-1);
        m_profile = m_profileSource ? m_profileSource() : nullptr;
    }
    if (!stored.hubIndex) {
        // Read as some port, it would bind the panel to one the user never chose.
        TellDroppedBinding(stored.PortName() + L" is dropped: Hub Index=" + stored.hubIndexText +
                           L" in the settings file is no port number.");
    }
    const bool comEnabled = settings().getInt(L"Options", L"Enable COM port status msgs", 0) != 0;
    std::shared_ptr<usb::Port> port = GetPort();
    if (!port) {
        DropMissingPort();
    } else if (const auto owner = std::find_if(before.begin(), before.end(),
                                               [&port](const CPortMgrDlg* other) { return other->IsBoundTo(port); });
               owner != before.end()) {
        // The first panel keeps it; the later one is left unassigned rather than racing it for
        // the chip.
        DropTakenPort(**owner);
        port = nullptr;
    }
    SetPort(port);
    if (port && m_profile && m_profile->IsValid()) {
        BuildOperations();
    }
    if (comEnabled) {
        OpenComPort();
    }
    Changed();
    return TRUE;
}

std::wstring CPortMgrDlg::GetName() const { return platform::kernel::formatW(L"Panel %c", GetLetter()); }

HWND CPortMgrDlg::GetLogWindow() const { return m_frame ? m_frame->GetSafeHwnd() : nullptr; }

bool CPortMgrDlg::HasPort() const {
    std::lock_guard lock(m_lock);
    return m_port != nullptr;
}

std::optional<CPortMgrDlg::Binding> CPortMgrDlg::ClaimedPort() const {
    std::lock_guard lock(m_lock);
    if (m_port) return Binding{m_hubName, m_hubIndex};
    return m_lostBinding;
}

bool CPortMgrDlg::IsBoundTo(const std::shared_ptr<usb::Port>& port) const {
    std::lock_guard lock(m_lock);
    return port != nullptr && m_port == port;
}

int CPortMgrDlg::GetPanelState() const {
    std::lock_guard lock(m_lock);
    return m_state;
}

bool CPortMgrDlg::IsRunning() const {
    std::lock_guard lock(m_lock);
    return m_running;
}

bool CPortMgrDlg::IsBusy() const {
    std::lock_guard lock(m_lock);
    if (m_state == stateOperating || m_state == stateUnrecognised)
        return true;
    for (const auto& operation : m_operations) {
        if (operation->IsWorking())
            return true;
    }
    return false;
}

std::size_t CPortMgrDlg::OperationCount() const {
    std::lock_guard lock(m_lock);
    return m_operations.size();
}

bool CPortMgrDlg::HasOperationForItsDevice() const {
    std::lock_guard lock(m_lock);
    return std::any_of(m_operations.begin(), m_operations.end(),
                       [](const auto& operation) { return operation->KnowsPortDevice(); });
}

std::vector<ostrel::ReadBack> CPortMgrDlg::ReadBacks() const {
    std::lock_guard lock(m_lock);
    std::vector<ostrel::ReadBack> readBacks;
    for (const auto& operation : m_operations) {
        const auto own = operation->ReadBacks();
        readBacks.insert(readBacks.end(), own.begin(), own.end());
    }
    return readBacks;
}

CPortMgrDlg::View CPortMgrDlg::GetView() const {
    std::lock_guard lock(m_lock);
    return m_view;
}

bool CPortMgrDlg::OperationsCompleted() { return g_operationsCompleted; }

void CPortMgrDlg::ResetEchoes() {
    std::lock_guard lock(echoes().lock);
    echoes().lastMain = INT_MIN;
    echoes().lastSecondary = 0;
    g_operationsCompleted = false;
}

void CPortMgrDlg::Echo(const std::wstring& text) {
    // An empty status only clears the panel's line (the monitor's at Start, a device without a
    // name): on standard output a bare "#" would tell a reader nothing.
    if (text.empty()) return;
    writeStandardOutput("#" + platform::desktop::wideToAnsi(text) + "\r\n");
}

// ---- Binding ----------------------------------------------------------------------------------

CPortMgrDlg::StoredBinding CPortMgrDlg::StoredBinding::Read(const std::wstring& section) {
    StoredBinding stored;
    stored.hubName = settings().getString(section, L"Hub Name", L"");
    stored.hubIndexText = settings().getString(section, L"Hub Index", L"");
    stored.hubIndex = portNumberOf(stored.hubIndexText);
    return stored;
}

std::wstring CPortMgrDlg::StoredBinding::PortName() const {
    return hubIndex ? portName(hubName, *hubIndex) : L"port " + hubIndexText;
}

std::optional<CPortMgrDlg::Binding> CPortMgrDlg::SavedBinding() const {
    std::lock_guard lock(m_lock);
    if (m_hubName.empty() || m_hubIndex == -1) {
        return std::nullopt;
    }
    return Binding{m_hubName, m_hubIndex};
}

std::shared_ptr<usb::Port> CPortMgrDlg::GetPort() const {
    const auto saved = SavedBinding();
    if (!saved) {
        return nullptr;
    }
    usb::HubMgr* hubs = usb::HubMgr::Instance();
    const auto hub = hubs ? hubs->FindHubByPath(saved->hubName) : nullptr;
    return hub ? hub->FindPort(saved->hubIndex) : nullptr;
}

void CPortMgrDlg::DropMissingPort() {
    const auto saved = SavedBinding();
    if (!saved) {
        return;
    }
    // Settings saved with other hardware would otherwise leave the panel unassigned without a
    // word, and the user wondering where the binding went.
    TellDroppedBinding(missingPortText(saved->hubName, saved->hubIndex));
}

void CPortMgrDlg::DropTakenPort(const CPortMgrDlg& owner) {
    const auto saved = SavedBinding();
    usb::HubMgr* hubs = usb::HubMgr::Instance();
    const auto hub = saved && hubs ? hubs->FindHubByPath(saved->hubName) : nullptr;
    if (!hub) {
        return;
    }
    TellDroppedBinding(platform::kernel::formatW(L"Hub %d, Port %d is dropped: %s is bound to that port.",
                                                 hub->GetIndex(), saved->hubIndex, owner.GetName().c_str()));
}

void CPortMgrDlg::TellDroppedBinding(const std::wstring& why) {
    const std::wstring line = GetName() + L": the saved binding to " + why;
    Echo(line);
    // The event log writes its lines in text mode: "\n" becomes CR LF there.
    ostrel::PostLogLine(GetLogWindow(), line + L"\n");
}

void CPortMgrDlg::SetPort(std::shared_ptr<usb::Port> port) {
    StopListening();
    if (!port) {
        KillMonitor();
        {
            std::lock_guard lock(m_lock);
            m_port = nullptr;
            m_hubName.clear();
            m_hubIndex = -1;
            m_view.title = formatString(IDS_PANEL_TITLE_UNASSIGNED, GetLetter());
            m_view.enabled = false;
            m_view.drives.clear();
            // No list runs on a port the panel does not have; a failure stays on show until the
            // next Start, as it does on a bound panel.
            m_view.status.clear();
            if (!m_showingFailure)
                m_view.result.clear();
        }
        settings().writeString(GetName(), L"Hub Name", L"");
        settings().writeInt(GetName(), L"Hub Index", -1);
        Changed();
        return;
    }
    const std::wstring hubName = port->GetHubPath();
    const int hubIndex = port->GetIndex();
    {
        std::lock_guard lock(m_lock);
        m_port = port;
        m_hubName = hubName;
        m_hubIndex = hubIndex;
        m_lostBinding.reset();
    }
    settings().writeString(GetName(), L"Hub Name", hubName);
    settings().writeInt(GetName(), L"Hub Index", hubIndex);
    m_listener = std::make_shared<Listener>(this);
    DeviceManager::Observer observer;
    observer.notify = DeviceManager::NotifyFunctor(
        [listener = m_listener](const DeviceClass::NotifyStruct& record) { return (*listener)(record); });
    observer.kind = 3;
    observer.hubName = hubName;
    observer.hubIndex = hubIndex;
    DeviceManager* manager = runningManager();
    m_observer = manager ? manager->AddObserver(observer) : nullptr;
    {
        std::lock_guard lock(m_lock);
        m_view.enabled = true;
    }
    StartMonitor();
    int hubNumber = 0;
    if (usb::HubMgr* hubs = usb::HubMgr::Instance()) {
        if (const auto hub = hubs->FindHubByPath(hubName)) hubNumber = hub->GetIndex();
    }
    {
        std::lock_guard lock(m_lock);
        m_hubNumber = hubNumber;
        m_view.drives = port->GetDriveLetters();
        m_view.status = loadString(IDS_PANEL_MONITORING);
        m_view.title = formatString(IDS_PANEL_TITLE, GetLetter(), hubNumber, hubIndex);
    }
    Changed();
}

bool CPortMgrDlg::HoldsLostPort() const {
    // A hub that left and is back already is another hub: its ports are not the panel's.
    const std::shared_ptr<usb::Port> current = GetPort();
    std::lock_guard lock(m_lock);
    return m_port != nullptr && m_port != current;
}

void CPortMgrDlg::LetGoOfLostPort() {
    // The chip left with its hub. A run under way ends here, with its verdict and its count: its
    // lists would otherwise go on talking to a port that is no more, and tell no one.
    RunEnd end = RunEnd::notBegun;
    {
        std::lock_guard lock(m_lock);
        // Only a chip the run touched fails with the hub; a run still waiting for its chip had
        // none to count.
        if (m_state == stateOperating && RunTouchedAChip()) end = RunEnd::failed;
        if (m_state == stateUnrecognised) end = RunEnd::unserved;
        if (m_port) m_lostBinding = Binding{m_hubName, m_hubIndex};
    }
    // A result a list gave as it ended is taken while it is joined: that one tells the run's end.
    StopAllOperations();
    {
        std::lock_guard lock(m_lock);
        m_running = false;
        if (m_verdictOwed) {
            const std::wstring reason = platform::kernel::formatW(
                L"Hub %d, Port %d left the bus with its hub: the run on it ends (NG), and "
                L"the panel is unassigned until a Scan binds it again.",
                m_hubNumber, m_hubIndex);
            const std::wstring line = GetName() + L": " + reason;
            Echo(line);
            ostrel::PostLogLine(GetLogWindow(), line + L"\n");
            // Its chip failed with the hub: the panel shows that failure as it shows any other.
            if (CountsAFailedChip(end)) {
                m_failureReason = reason;
                ShowFailure();
            }
            EndRun(end);
        }
    }
    SetPort(nullptr);
}

void CPortMgrDlg::StopListening() {
    // Outside the lock: the manager may be calling the listener, which takes it.
    if (m_observer) {
        if (DeviceManager* manager = runningManager()) manager->Unregister(m_observer);
        m_observer = nullptr;
    }
    if (m_listener) {
        m_listener->Detach();
        m_listener.reset();
    }
}

// ---- Operations -------------------------------------------------------------------------------

void CPortMgrDlg::StartMonitor() {
    auto monitor = std::make_unique<COpMonitor>(this, m_port);
    if (!monitor->CreateThread()) {
        return;
    }
    std::lock_guard lock(m_lock);
    m_monitor = std::move(monitor);
    m_current = m_monitor.get();
    if (!m_running) {
        m_state = stateMonitoring;
        m_current->PostEvent(COperation::evStart);
    }
}

void CPortMgrDlg::KillMonitor() {
    std::unique_ptr<COpMonitor> monitor;
    {
        std::lock_guard lock(m_lock);
        monitor = std::move(m_monitor);
        if (m_current && m_current == monitor.get()) m_current = nullptr;
    }
    // Joined outside the lock: the monitor may be reporting to this panel as it ends.
    if (monitor) monitor->Kill();
}

void CPortMgrDlg::BuildOperations() {
    CPlayerProfile* profile = nullptr;
    std::shared_ptr<usb::Port> port;
    {
        std::lock_guard lock(m_lock);
        profile = m_profile;
        port = m_port;
    }
    if (!profile) return;
    std::vector<std::unique_ptr<COperation>> built;
    int total = 0;
    for (const auto& info : profile->GetOperations()) {
        if (!info->IsEnabled() || info->GetStatus() != 0) continue;
        auto operation = COperation::Create(info->GetType(), this, port, info.get());
        if (!operation) continue;
        if (!operation->CreateThread()) break;
        total += operation->GetProgressTotal();
        built.push_back(std::move(operation));
    }
    {
        std::lock_guard lock(m_lock);
        m_operations = std::move(built);
        m_position = 0;
        m_mainTotal = total;
        m_view.mainRange = total;
    }
    Changed();
}

void CPortMgrDlg::StopAllOperations() {
    std::vector<std::unique_ptr<COperation>> operations;
    {
        std::lock_guard lock(m_lock);
        operations = std::move(m_operations);
        m_operations.clear();
        m_position = 0;
        for (const auto& operation : operations) {
            if (m_current == operation.get()) m_current = nullptr;
        }
    }
    // Each one ends and is joined in turn, outside the lock, while the messages it sends to this
    // thread are served.
    for (auto& operation : operations) {
        operation->Kill();
        operation.reset();
    }
}

std::optional<std::size_t> CPortMgrDlg::NextServing(std::size_t from) const {
    if (!m_port || m_port->GetDeviceType() == -1) return std::nullopt;
    for (std::size_t i = from; i < m_operations.size(); ++i) {
        const COperation& operation = *m_operations[i];
        if (m_chipServed ? operation.GoesOnFromServedChip() : operation.KnowsPortDevice())
            return i;
    }
    return std::nullopt;
}

int CPortMgrDlg::NextOperation() {
    m_failed = false;
    if (!m_running) {
        m_current = m_monitor.get();
        if (m_current) {
            m_current->PostEvent(COperation::evStart);
            m_view.status = m_current->GetStatusText();
        }
        return stateMonitoring;
    }
    if (m_state == stateMonitoring || m_state == stateFinished) {
        // A new run: what an earlier one left on show goes.
        m_verdictOwed = true;
        m_listCompleted = false;
        m_chipServed = false;
        m_leftDuringRun = false;
        m_arrivedAfterLeaving = false;
        m_runTime = 0;
        m_position = 0;
        m_showingFailure = false;
        m_failureReason.clear();
        m_view.mainPosition = 0;
        m_view.mainColor = blue;
        m_completedChip.clear();
    }
    if (m_position < m_operations.size()) {
        // Each chip runs the operations that serve it: one for another kind of chip (an update
        // for bulk-pipe ROMs before one for HID ROMs) gives way to a later one that serves it.
        const auto serving = NextServing(m_position);
        if (!serving && m_chipServed && m_port && m_port->GetDeviceType() != -1) {
            // The chip an operation served is no chip for the ones left: they would only call it
            // unrecognised, or finished before it came. Its run ends with what was done.
            m_current = nullptr;
            return stateFinished;
        }
        if (serving)
            m_position = *serving;
        m_current = m_operations[m_position++].get();
        m_current->PostEvent(COperation::evStart);
        m_view.status = m_current->GetStatusText();
        return stateOperating;
    }
    m_current = nullptr;
    return stateFinished;
}

void CPortMgrDlg::ShowDrives() {
    m_view.drives = m_port ? m_port->GetDriveLetters() : std::wstring();
}

void CPortMgrDlg::PostToCurrent(int event) {
    if (m_current) m_current->PostEvent(event);
}

// ---- Events -----------------------------------------------------------------------------------

void CPortMgrDlg::OnPanelEvent(WPARAM event, LPARAM parameter) {
    if (!HasPort()) {
        return;
    }
    switch (event) {
    case panelStart: {
        std::lock_guard lock(m_lock);
        m_running = true;
        m_keepResult = false;
        m_showingFailure = false;
        // A script waits on the result port from here: a Stop before the list begins still ends
        // this run with its verdict.
        m_verdictOwed = true;
        // The monitor answers with a success, which starts the list.
        PostToCurrent(COperation::evStop);
        break;
    }
    case panelStop: {
        std::lock_guard lock(m_lock);
        m_running = false;
        // A run that has ended (completed, failed or stopped) has nothing left to stop: its
        // operations are told nothing, and the panel monitors again.
        if (m_state == stateFinished) {
            m_state = NextOperation();
        } else {
            PostToCurrent(COperation::evStop);
        }
        break;
    }
    case panelReconfigure: {
        StopAllOperations();
        CPlayerProfile* profile = m_profileSource ? m_profileSource() : nullptr;
        {
            std::lock_guard lock(m_lock);
            m_profile = profile;
        }
        if (profile && profile->IsValid()) BuildOperations();
        break;
    }
    case panelResult:
    case panelFinished:
        OnResult(event, parameter);
        break;
    case panelUnrecognised: {
        std::lock_guard lock(m_lock);
        // No operation works on the chip now: no step of a list stands under the title.
        m_view.status.clear();
        if (m_running && m_state == stateOperating && NextServing(m_position)) {
            // The chip that came is one a later operation serves: that one runs it.
            m_state = NextOperation();
        } else if (m_running && m_state == stateOperating && m_position > 1) {
            // An earlier operation of this run finished the chip, which this one cannot serve
            // (the ROM load after an update that left a finished device): the run ends with what
            // was done, counted once, instead of waiting for good.
            m_state = stateFinished;
            ReportCompletion(false, true);
            KeepCompletion(false);
        } else {
            m_state = stateUnrecognised;
        }
        break;
    }
    default:
        break;
    }
    Changed();
}

void CPortMgrDlg::ShowAndEcho(const std::wstring& text) {
    if (!ResultStays())
        m_view.result = text;
    Echo(text);
}

bool CPortMgrDlg::ResultStays() const {
    return m_showingFailure ||
           (m_keepResult && m_current != nullptr && m_current == m_monitor.get());
}

void CPortMgrDlg::ShowFailure() {
    m_showingFailure = true;
    m_keepResult = true;
    // The operation told its reason before its result; texts reported in between (its chip
    // leaving) do not take its place.
    if (!m_failureReason.empty()) m_view.result = m_failureReason;
    m_view.mainPosition = m_mainTotal;
    m_view.mainColor = red;
}

void CPortMgrDlg::ReportCompletion(bool finishedDevice, bool announce) {
    if (!CQsOstrelApp::IsTestLoop()) {
        ShowAndEcho(loadString(IDS_WAITING_TO_COMPLETE));
        m_view.mainPosition = m_mainTotal;
    }
    m_view.result = finishedDevice ? burnedDevice : loadString(IDS_OPERATIONS_COMPLETE);
    if (announce) {
        // "?Completed" answers from the flag: it is set before the line a script waits for.
        g_operationsCompleted = true;
        Echo(loadString(IDS_OPERATIONS_COMPLETE));
    }
}

void CPortMgrDlg::OnResult(WPARAM event, LPARAM parameter) {
    std::lock_guard lock(m_lock);
    m_view.status.clear();
    // A finished device that a later operation of a run finds is the chip an earlier one
    // finished: the run completed. Only a run none of whose lists completed met a chip that was
    // finished before it came.
    const bool finishedBefore = event == panelFinished && !m_listCompleted;
    if (parameter == 0 && m_state == stateOperating) {
        if (event == panelResult)
            m_listCompleted = true;
        m_chipServed = true;
    }
    const bool completing = [&] {
        if ((m_position < m_operations.size() || m_state == stateMonitoring) && parameter == 0) {
            const bool operationEnded = m_state == stateOperating;
            m_state = NextOperation();
            // Stopped before the list was through: back to monitoring.
            if (!m_running) EndRun(operationEnded ? RunEnd::stopped : RunEnd::notBegun);
            if (m_state != stateFinished) return false;
            // The operation that ended was the last to serve the chip: the run completed as after
            // a profile's last operation. Else no operation was left to start (a profile without
            // runnable operations).
            ReportCompletion(finishedBefore, operationEnded || !finishedBefore);
            return true;
        }
        if (m_running) {
            m_state = stateFinished;
            switch (parameter) {
            case 0:
                ReportCompletion(finishedBefore, true);
                return true;
            case 1:
                m_failed = true;
                ShowFailure();
                EndRun(RunEnd::failed);
                // A chip that left during the run and is back (replugged before the list knew
                // it was gone) is a chip plugged in after a failure: the list runs again for it,
                // as it does when the chip comes back after the failure.
                if (m_arrivedAfterLeaving && m_current && m_current->FailedAsItsChipLeft()) m_state = NextOperation();
                return false;
            case 2: {
                m_failed = false;
                const RunEnd end = StoppedRun();
                if (CountsAFailedChip(end)) {
                    ShowFailure();
                } else {
                    m_view.mainPosition = 0;
                    m_view.mainColor = blue;
                }
                EndRun(end);
                return false;
            }
            default:
                return false;
            }
        }
        // The run was stopped (its Stop clears the running flag before the operation ends): its
        // verdict is owed all the same. Only a last operation that passed as the Stop came
        // completed the list; a failure that came as the run was being stopped is counted and
        // shown.
        const bool failed = m_state == stateOperating && parameter == 1;
        RunEnd end = RunEnd::notBegun;
        if (m_state == stateUnrecognised) {
            end = RunEnd::unserved;
        } else if (m_state == stateOperating) {
            end = parameter == 0 ? RunEnd::passed : failed ? RunEnd::failed : StoppedRun();
        }
        if (end == RunEnd::passed) {
            // The Stop came in the list's last step, which then ended well: it cut nothing, and
            // the run completed as any other does.
            ReportCompletion(false, true);
            KeepCompletion(false);
        }
        EndRun(end);
        m_state = NextOperation();
        // A chip the stop counts as failed shows so, as a failure does, until the next Start.
        if (CountsAFailedChip(end)) ShowFailure();
        return false;
    }();
    if (completing) KeepCompletion(finishedBefore);
}

bool CPortMgrDlg::CountsAFailedChip(RunEnd end) {
    return end == RunEnd::failed || end == RunEnd::stopped || end == RunEnd::unserved;
}

bool CPortMgrDlg::RunTouchedAChip() const {
    return m_listCompleted || (m_current && m_current->IsWorking());
}

CPortMgrDlg::RunEnd CPortMgrDlg::StoppedRun() const {
    return m_current && m_current->StopCutARun() ? RunEnd::stopped : RunEnd::notBegun;
}

void CPortMgrDlg::KeepCompletion(bool finishedBefore) {
    m_completedChip = m_port ? m_port->GetUsbDeviceId() : std::wstring();
    const int type = m_port ? m_port->GetDeviceType() : -1;
    m_completedInRom = type == CUpdateOperation::classRomBulk || type == CUpdateOperation::classRomHid;
    m_keepResult = true;
    m_view.mainPosition = m_mainTotal;
    m_view.mainColor = green;
    EndRun(finishedBefore ? RunEnd::finishedBefore : RunEnd::passed);
}

bool CPortMgrDlg::ShowsCompletedChip() const {
    return !m_completedChip.empty() && m_port && devicetext::equalNoCase(m_port->GetUsbDeviceId(), m_completedChip);
}

void CPortMgrDlg::OnDeviceChange(const DeviceClass::NotifyStruct& record) {
    switch (record.event) {
    case DeviceManager::deviceArrival: {
        std::lock_guard lock(m_lock);
        m_keepResult = false;
        if (m_state == stateOperating && m_leftDuringRun) m_arrivedAfterLeaving = true;
        if (m_state == stateFinished) {
            // The chip the run completed with, back on the bus: nothing new for the list.
            if (ShowsCompletedChip()) break;
            m_state = NextOperation();
        }
        PostToCurrent(COperation::evDeviceArrival);
        break;
    }
    case DeviceManager::deviceRemoval: {
        std::lock_guard lock(m_lock);
        m_keepResult = false;
        if (m_state == stateOperating) {
            m_leftDuringRun = true;
            m_arrivedAfterLeaving = false;
        }
        ShowDrives();
        // A completed chip that goes (to come back, maybe: it re-enumerates) leaves the panel
        // completed, and its operation, whose run is over, is not told. A chip completed in its
        // ROM (the ROM load leaves it there) restarts on nobody's word but the user's: whatever
        // arrives after it left is a chip to load.
        if (m_state == stateFinished && !m_completedChip.empty()) {
            if (m_completedInRom) m_completedChip.clear();
            break;
        }
        // A failed device stays shown as failed when it is unplugged.
        if (m_state == stateFinished && !m_failed) m_state = NextOperation();
        PostToCurrent(COperation::evDeviceRemoval);
        break;
    }
    case DeviceManager::volumeArrival: {
        std::lock_guard lock(m_lock);
        // The drives follow the port's device at every volume change, also during a run.
        ShowDrives();
        if (m_state != stateFinished)
            PostToCurrent(COperation::evVolumeArrival);
        break;
    }
    case DeviceManager::volumeRemoval: {
        std::lock_guard lock(m_lock);
        ShowDrives();
        // A failed chip in its updater that is pulled out loses its volume first: like its
        // device's removal, that keeps the failure on show, and the operation lets the volume go.
        if (m_state == stateFinished && !m_completedChip.empty()) break;
        if (m_state == stateFinished && !m_failed) {
            m_state = NextOperation();
        } else {
            PostToCurrent(COperation::evVolumeRemoval);
        }
        break;
    }
    case DeviceManager::hubArrival:
    case DeviceManager::hubRemoval:
        // Unbinding joins the monitor and unregisters this listener: the window thread does it.
        if (HoldsLostPort()) PostMessage(WM_PANEL_PORT_LOST, 0, 0);
        break;
    default:
        break;
    }
    Changed();
}

// ---- Progress ---------------------------------------------------------------------------------

void CPortMgrDlg::UpdateProgress(const wchar_t* text, int step, int subMaximum, int subPosition) {
    {
        std::lock_guard lock(m_lock);
        if (text) {
            ShowAndEcho(text);
        }
        const int position = m_view.mainPosition + step;
        // The monitor shows what is connected; the result stays on the bar. A failure stays
        // whoever reports.
        if (!ResultStays())
            m_view.mainPosition = position < 0 ? 0 : position;
        {
            auto& shared = echoes();
            std::lock_guard echoLock(shared.lock);
            if (position != shared.lastMain && position >= 0 && position <= 15) {
                // As the readers of these lines expect it, though only right for 15 units.
                const int percent = static_cast<int>(position * 6.0 / 90.0 * 100.0);
                writeStandardOutput("GProgress " + std::to_string(percent) + " %\r\n");
            }
            shared.lastMain = position;
        }
        if (step == 10000 && !m_showingFailure) {
            m_view.mainColor = green;
        }
        if (subMaximum == -1) {
            m_view.secondaryVisible = false;
        } else if (subMaximum > 0) {
            m_view.secondaryRange = subMaximum;
            m_view.secondaryPosition = subPosition;
            m_view.secondaryVisible = true;
            const int percent = static_cast<int>(static_cast<double>(subPosition) / subMaximum * 100.0);
            auto& shared = echoes();
            std::lock_guard echoLock(shared.lock);
            if (percent != shared.lastSecondary) {
                std::string lines;
                if (percent < shared.lastSecondary) {
                    lines = "T_New_State " + std::to_string(percent) + " %\r\n";
                }
                writeStandardOutput(lines + "TProgress " + std::to_string(percent) + " %\r\n");
                shared.lastSecondary = percent;
            }
        }
    }
    Changed();
}

void CPortMgrDlg::SetFailureReason(const std::wstring& reason) {
    std::lock_guard lock(m_lock);
    m_failureReason = reason;
}

void CPortMgrDlg::AddRunTime(DWORD milliseconds) {
    std::lock_guard lock(m_lock);
    m_runTime += milliseconds;
}

// ---- Results out ------------------------------------------------------------------------------

void CPortMgrDlg::PostResult(WPARAM result, DWORD runTime) {
    if (HWND frame = GetLogWindow()) {
        PostMessageW(frame, WM_OPERATION_RESULT, result, static_cast<LPARAM>(runTime));
    }
}

void CPortMgrDlg::OpenComPort() {
    const std::wstring name = platform::kernel::formatW(L"\\\\.\\COM%d", m_index + 1);
    HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return;
    }
    m_com.reset(port);
    // 9600 8N1 in binary mode; the port's other settings stay. A failed setting keeps the port's
    // own.
    DCB dcb{};
    if (GetCommState(port, &dcb)) {
        dcb.BaudRate = CBR_9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        SetCommState(port, &dcb);
    }
    // A terminal that does not read never holds up the panel for long.
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutConstant = 1000;
    SetCommTimeouts(port, &timeouts);
}

void CPortMgrDlg::EndRun(RunEnd end) {
    if (!m_verdictOwed) return;
    m_verdictOwed = false;
    const bool passed = end == RunEnd::passed || end == RunEnd::finishedBefore;
    WriteComResult(passed ? "OK" : "NG");
    // The counts follow the verdict: a chip is counted once, by how its run ended. A device
    // finished before it came passes as it is (its "OK" says so), a chip no operation serves
    // fails, and a run stopped before a list began for a chip counts no chip.
    switch (end) {
    case RunEnd::passed:
    case RunEnd::finishedBefore: PostResult(1, m_runTime); break;
    case RunEnd::failed:
    case RunEnd::stopped:
    case RunEnd::unserved: PostResult(0, m_runTime); break;
    case RunEnd::notBegun: break;
    }
    m_runTime = 0;
}

void CPortMgrDlg::WriteComResult(const char* code) {
    if (!m_com) {
        return;
    }
    const std::string line = std::string(code) + "\r\n";
    DWORD written = 0;
    WriteFile(m_com.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// ---- Window -----------------------------------------------------------------------------------

void CPortMgrDlg::OnDestroy() {
    bool listRunning = false;
    bool unserved = false;
    {
        std::lock_guard lock(m_lock);
        listRunning = m_state == stateOperating && m_current && m_current->IsWorking();
        unserved = m_state == stateUnrecognised;
    }
    StopAllOperations();
    KillMonitor();
    StopListening();
    {
        // A run the tool's end cut short has not passed; its chip, if a list ran for it, failed.
        std::lock_guard lock(m_lock);
        EndRun(listRunning ? RunEnd::stopped : unserved ? RunEnd::unserved : RunEnd::notBegun);
    }
    m_com.reset();
}

LRESULT CPortMgrDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PORT_PANEL_EVENT:
        OnPanelEvent(wParam, lParam);
        return 0;
    case WM_PANEL_PORT_LOST:
        if (HoldsLostPort()) LetGoOfLostPort();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return CWnd::WindowProc(message, wParam, lParam);
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}
