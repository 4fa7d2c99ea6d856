#include "tool/app/CMainFrame.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/desktop/AnsiText.h"
#include "platform/desktop/AppSettings.h"
#include "platform/desktop/Bstr.h"
#include "platform/desktop/MessageBox.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Time.h"
#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/COpInfo.h"
#include "tool/app/CPlayerProfile.h"
#include "tool/app/EventLogTexts.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/PanelPlacement.h"
#include "tool/app/StandardOutput.h"
#include "tool/app/ToolStrings.h"
#include "tool/app/ViewHost.h"
#include "tool/app/WriteCheck.h"
#include "tool/devices/UsbHubMgr.h"

namespace {

// The bindings that name a port (a Scan leaves panels between kept ports unassigned).
int boundPorts(const std::vector<CPortMgrDlg::Binding>& bindings) {
    return static_cast<int>(
        std::count_if(bindings.begin(), bindings.end(), [](const auto& binding) { return binding.hubIndex != -1; }));
}

using namespace ostrel;

platform::desktop::AppSettings& settings() { return platform::desktop::appSettings(); }

std::atomic<bool> g_windowVisible{false};

// What a device Scan gives no panel is called and why it gets none; nothing for an empty port or
// a hub. Every device but a chip's ROM or HID loader is left out.
std::optional<std::pair<std::wstring, const wchar_t*>> leftOut(const usb::Port& port, int type) {
    static constexpr const wchar_t* notAChip = L" is no chip in its ROM or recovery mode: it gets no panel.";
    switch (type) {
    case 0:
        return std::pair(port.GetDeviceDescription(),
                         L" is in recovery mode behind the recovery driver, which no operation loads: it gets no "
                         L"panel.");
    case 1:
    case 2:
        // A chip a stopped run left in its updater shows a storage volume: no list starts from
        // there.
        return std::pair(port.GetDeviceDescription(), L" is not in its ROM or recovery mode: reset or replug it.");
    case -1:
        break;
    default:
        return std::pair(port.GetDeviceDescription(), notAChip);
    }
    // A device no class holds yet: its driver may still be loading.
    const auto unclaimed = port.GetUnclaimedDevice();
    if (!unclaimed) return std::nullopt;
    if (unclaimed->driverStarted) return std::pair(unclaimed->description, notAChip);
    return std::pair(unclaimed->description, L" is still loading its driver: Scan again once it has loaded.");
}

// Why a port gets no panel, or a saved binding is not used.
std::wstring panelsShown(int panels) {
    return platform::kernel::formatW(L"the tool shows %d panels (\"Maximum USB ports enabled\" on the USB Ports "
                                     L"page, MaxUSBPorts in the settings file).",
                                     panels);
}

// A name a hand edit gave twice, of which the tool reads only the first.
std::wstring repeatedText(const platform::desktop::IniDocument::Repeated& repeated) {
    const std::wstring name = repeated.key.empty()
                                  ? L"[" + repeated.section + L"] more than once"
                                  : repeated.key + L" more than once in [" + repeated.section + L"]";
    return L"The settings file has " + name + L": the tool reads the first and ignores the others.";
}

}  // namespace

CMainFrame::CMainFrame() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

CMainFrame::~CMainFrame() {
    if (GetSafeHwnd()) {
        DestroyWindow();
    }
}

bool CMainFrame::WindowVisible() { return g_windowVisible; }

void CMainFrame::SetWindowVisible(bool visible) { g_windowVisible = visible; }

BOOL CMainFrame::LoadFrame(CConfigMgrSheet* sheet, std::wstring productVersion,
                           std::function<void()> firstActivation, std::function<void()> about) {
    m_sheet = sheet;
    m_productVersion = std::move(productVersion);
    m_firstActivation = std::move(firstActivation);
    m_about = std::move(about);
    if (!CreateEx(L"CQsOstrelAppClass", L"Ostrel")) {
        return FALSE;
    }
    viewHost().FrameCreated(*this);
    return TRUE;
}

BOOL CMainFrame::OnCreate() {
    if (!m_sheet) {
        return FALSE;
    }
    m_statusText = L"Ready";
    if (!m_dialogBar.Create(this, m_sheet, m_productVersion)) {
        return FALSE;
    }
    if (settings().getInt(L"Options", L"Enable Event Logging", 1) != 0) {
        StartEventLogger();
    }
    for (const auto& repeated : settings().repeatedNames()) {
        Announce(repeatedText(repeated));
    }
    if (const std::wstring& problem = m_sheet->UsbPage().GetMaximumProblem(); !problem.empty()) {
        Announce(problem);
    }
    if (!CreatePanels()) {
        return FALSE;
    }
    TellUnshownBindings();
    m_sheet->SetPortsBoundQuery([this] { return AnyPanelBound(); });
    m_sheet->ProfilePage().SetProfileChangedHandler([this] {
        const int selected = m_sheet->GetSelectedPorts();
        for (int n = 0; n < static_cast<int>(m_panels.size()) && n < 16; ++n) {
            if (n < selected && m_panels[static_cast<std::size_t>(n)]->HasPort()) {
                m_panels[static_cast<std::size_t>(n)]->SendMessage(WM_PORT_PANEL_EVENT, panelReconfigure);
            }
        }
        // A profile chosen in the dialog bar that cannot run greys Start: the status line says why.
        ShowProfileState();
    });
    m_dialogBar.FillProfileLists();
    m_dialogBar.SelectProfile(m_dialogBar.CurrentProfileName());
    ShowProfileState();
    if (const std::wstring& note = m_sheet->ProfilePage().GetMissingProfileNote(); !note.empty()) {
        Announce(note);
        m_statusText = note;
    }
    // Panels are bound by Scan after the start: a port missing now is told at Start.
    ReportProfileProblem(false);
    for (const std::wstring& problem : WriteProblems()) {
        Announce(L"Start will be refused: " + problem);
    }
    return TRUE;
}

void CMainFrame::ShowProfileState() {
    m_dialogBar.ShowProfileState();
    const bool usable = m_sheet->ProfileProblem() == 0;
    m_dialogBar.Button().EnableWindow(usable);
    // The status line names what is wrong most closely: an operation's own problem (its file)
    // before the profile's; the dialog bar shows the profile check that fails.
    // In the words standard output gives it: the operator at the window is told why as well.
    const std::vector<std::wstring> lines = ProfileProblemLines();
    if (lines.empty()) {
        m_statusText = L"Ready";
    } else {
        m_statusText = lines.size() > 1 ? lines[1] : ToldLine(lines[0]);
    }
    Changed();
}

std::wstring CMainFrame::ToldLine(const std::wstring& line) const {
    const CPlayerProfile* profile = m_sheet->GetCurrentProfile();
    return profile && line == profile->GetStatusText() ? profile->GetStatusDetail() : line;
}

std::wstring CMainFrame::ProfileProblemText(bool portsCount) const {
    UINT problem = m_sheet->ProfileProblem();
    // The port check comes last: without it every other check passed.
    if (!portsCount && problem == IDS_NO_USB_PORTS) problem = 0;
    if (problem != IDS_INVALID_PROFILE)
        return problem == 0 ? std::wstring() : loadString(problem);
    // The profile's own words say what is wrong with it.
    const CPlayerProfile* profile = m_sheet->GetCurrentProfile();
    if (!profile)
        return loadString(IDS_PROFILE_NONE_SELECTED);
    return profile->GetStatusText().empty() ? loadString(problem) : profile->GetStatusText();
}

std::vector<std::wstring> CMainFrame::ProfileProblemLines(bool portsCount) const {
    std::vector<std::wstring> lines;
    const CPlayerProfile* profile = m_sheet->GetCurrentProfile();
    const std::wstring text = ProfileProblemText(portsCount);
    if (!text.empty()) {
        lines.push_back(text);
    } else if (profile && profile->GetStatus() == CPlayerProfile::statusWarning) {
        // The profile runs, but without the operations that failed their checks.
        lines.push_back(profile->GetStatusText());
    }
    // And what is wrong with each operation that cannot run.
    if (profile && !lines.empty()) {
        for (const auto& operation : profile->GetOperations()) {
            if (operation->GetStatus() != 0)
                lines.push_back(operation->GetStatusText());
        }
    }
    return lines;
}

void CMainFrame::ReportProfileProblem(bool portsCount) {
    // Told where a user driving the tool from standard input or reading the log looks too, and
    // there whole: the profile's file and its fault where the status line's words name neither.
    for (const std::wstring& line : ProfileProblemLines(portsCount)) {
        Announce(ToldLine(line));
    }
}

std::vector<std::wstring> CMainFrame::WriteProblems() const {
    std::vector<ReadBack> readBacks;
    for (const auto& panel : m_panels) {
        if (!panel->HasPort()) continue;
        const std::vector<ReadBack> own = panel->ReadBacks();
        readBacks.insert(readBacks.end(), own.begin(), own.end());
    }
    return writeProblems(m_logger.get(), readBacks);
}

bool CMainFrame::RefusedForWriteProblems() {
    // The folder may have been set right since the log could not be opened.
    if (m_logger && !m_logger->OpenProblem().empty()) {
        StopEventLogger();
        StartEventLogger();
    }
    const std::vector<std::wstring> problems = WriteProblems();
    if (problems.empty()) {
        return false;
    }
    for (const std::wstring& problem : problems) {
        Announce(L"Start refused: " + problem);
    }
    m_statusText = L"Start refused: " + problems.front();
    Changed();
    return true;
}

void CMainFrame::Announce(const std::wstring& line) {
    CPortMgrDlg::Echo(line);
    Log(line + L"\r\n");
}

BOOL CMainFrame::CreatePanels(const std::vector<CPortMgrDlg::Binding>& bindings) {
    const int count = m_sheet->GetMaxPorts();
    std::vector<const CPortMgrDlg*> before;
    for (int n = 0; n < count; ++n) {
        auto panel = std::make_unique<CPortMgrDlg>(this, n, [this] { return m_sheet->GetCurrentProfile(); });
        const auto index = static_cast<std::size_t>(n);
        if (!panel->Create(index < bindings.size() ? std::optional(bindings[index]) : std::nullopt, before)) {
            return FALSE;
        }
        before.push_back(panel.get());
        m_panels.push_back(std::move(panel));
    }
    Changed();
    return TRUE;
}

void CMainFrame::TellUnshownBindings() {
    const int shown = m_sheet->GetMaxPorts();
    for (int n = shown; n < static_cast<int>(maxScannedPorts); ++n) {
        const std::wstring section = platform::kernel::formatW(L"Panel %c", static_cast<wchar_t>(L'A' + n));
        const auto stored = CPortMgrDlg::StoredBinding::Read(section);
        if (stored.NamesAPort())
            Announce(section + L": the saved binding to " + stored.PortName() + L" is not used: " + panelsShown(shown));
    }
}

void CMainFrame::DestroyPanels() {
    m_panels.clear();
    Changed();
}

void CMainFrame::StartEventLogger() {
    // A log that cannot be written says so where the user looks, not in the log.
    auto logger = std::make_unique<CEventLogger>([](const std::wstring& line) { CPortMgrDlg::Echo(line); });
    if (logger->CreateThread()) {
        m_logger = std::move(logger);
    }
}

void CMainFrame::StopEventLogger() {
    if (m_logger) {
        m_logger->Stop();
        m_logger.reset();
    }
}

RECT CMainFrame::FitToPanels() const {
    const int count = static_cast<int>(m_panels.size());
    const int rows = (count + columns - 1) / columns;
    const int width = std::min(count, columns) * panelWidth + 10;
    const int height = rows * panelHeight + dialogBarHeight + 2 * menuHeight + 10;
    return RECT{0, 0, width, height};
}

void CMainFrame::ActivateFrame(int showCommand) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    RECT rect = m_placement.normal;
    if (WindowVisible()) {
        rect = FitToPanels();
    }
    const std::wstring stored = settings().getString(L"Window size", L"Rect", L"");
    if (!stored.empty()) {
        long long left = 0;
        long long top = 0;
        if (std::swscanf(stored.c_str(), L"%lld %lld", &left, &top) == 2) {
            const int width = rect.right - rect.left;
            const int height = rect.bottom - rect.top;
            // The settings file may hold any number: the edges have to be numbers too.
            const auto edge = [](long long at, int size) {
                return static_cast<int>(std::clamp<long long>(at, std::numeric_limits<int>::min(),
                                                              std::numeric_limits<int>::max() - size));
            };
            const int x = edge(left, width);
            const int y = edge(top, height);
            rect = RECT{x, y, x + width, y + height};
        }
    }
    const bool icon = settings().getInt(L"Window size", L"icon", 0) != 0;
    const bool max = settings().getInt(L"Window size", L"max", 0) != 0;
    int command = icon ? swMinimisedInactive : (max ? swMaximised : swNormal);
    if (WindowVisible()) {
        m_placement.normal = rect;
        m_placement.showCommand = command;
        m_placement.visible = true;
    } else {
        m_placement.normal = rect;
        m_placement.showCommand = swHide;
        m_placement.visible = false;
    }
    (void)showCommand;
    Changed();
    if (m_firstActivation) {
        auto once = std::move(m_firstActivation);
        m_firstActivation = nullptr;
        once();
    }
}

void CMainFrame::SetNormalRect(const RECT& rect) { m_placement.normal = rect; }

void CMainFrame::SavePlacement() {
    bool icon = false;
    bool max = false;
    if (m_placement.visible) {
        icon = m_placement.showCommand == swMinimised || m_placement.showCommand == swMinimisedInactive;
        max = m_placement.showCommand == swMaximised;
    }
    const RECT& r = m_placement.normal;
    settings().writeString(L"Window size", L"Rect",
                           platform::kernel::formatW(L"%04d %04d %04d %04d", r.left, r.top, r.right, r.bottom));
    settings().writeInt(L"Window size", L"icon", icon ? 1 : 0);
    settings().writeInt(L"Window size", L"max", max ? 1 : 0);
}

bool CMainFrame::IsCommandEnabled(UINT id) const {
    switch (id) {
    case ID_START_STOP:
        return m_dialogBar.Button().IsWindowEnabled();
    case ID_SCAN_DEVICES:
        return m_runState == runIdle;
    case ID_OPTIONS_CONFIGURATION:
    case ID_APP_EXIT:
        return m_menuEnabled;
    default:
        return true;
    }
}

void CMainFrame::OnCommand(UINT id) {
    switch (id) {
    case ID_START_STOP:
        StartStop();
        break;
    case ID_SCAN_DEVICES:
        if (m_runState == runIdle) OnScan();
        break;
    case ID_OPTIONS_CONFIGURATION:
        if (m_menuEnabled) OnConfiguration();
        break;
    case ID_APP_EXIT:
        if (m_menuEnabled) OnClose();
        break;
    case ID_CANCEL:
        OnClose();
        break;
    case ID_APP_ABOUT:
        if (m_about) m_about();
        break;
    default:
        break;
    }
}

void CMainFrame::OnUpdateStartStop() {
    // A stop no list holds up any more ends at once rather than at the bar's next check, and the
    // same way: the run's counts go to the log as it ends.
    if (m_runState == runStopping && !AnyBusyPanel()) PostMessage(WM_STOP_CHECK);
}

bool CMainFrame::AnyAssignedPanelIn(int state) const {
    for (const auto& panel : m_panels) {
        if (panel->HasPort() && panel->GetPanelState() == state) {
            return true;
        }
    }
    return false;
}

void CMainFrame::Log(const std::wstring& text) {
    if (m_logger) {
        m_logger->Post(text);
    }
}

void CMainFrame::LogTimeStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    Log(timeStampEntry(now));
}

void CMainFrame::StartStop() {
    switch (m_runState) {
    case runIdle:
        if (m_sheet->ProfileProblem() != 0) {
            // The button may still show the state from before a panel lost its port.
            ShowProfileState();
            ReportProfileProblem();
            return;
        }
        if (RefusedForWriteProblems()) {
            return;
        }
        m_runState = runRunning;
        m_successesBeforeRun = m_dialogBar.Successes();
        m_failuresBeforeRun = m_dialogBar.Failures();
        m_dialogBar.StartRun(m_dialogBar.CurrentProfileName());
        m_menuEnabled = false;
        settings().writeString(L"Player Profile", L"Player Description", m_dialogBar.CurrentProfileName());
        LogTimeStamp();
        // Operations left out of this run for a problem of their own are named with the run.
        ReportProfileProblem();
        for (const auto& panel : m_panels) {
            if (panel->HasPort()) panel->SendMessage(WM_PORT_PANEL_EVENT, panelStart);
        }
        break;
    case runRunning:
        m_runState = runStopping;
        m_dialogBar.Stopping();
        for (const auto& panel : m_panels) {
            if (panel->HasPort()) panel->SendMessage(WM_PORT_PANEL_EVENT, panelStop);
        }
        break;
    default:
        // A stop under way ends by itself once every list has ended (OnStopCheck).
        return;
    }
    Changed();
}

bool CMainFrame::AnyPanelBound() const {
    return std::any_of(m_panels.begin(), m_panels.end(), [](const auto& panel) { return panel->HasPort(); });
}

bool CMainFrame::AnyBusyPanel() const {
    for (const auto& panel : m_panels) {
        if (panel->HasPort() && panel->IsBusy())
            return true;
    }
    return false;
}

void CMainFrame::OnStopCheck() {
    // Idle only once every list has said its last word: the summary closes the run's lines. A
    // check that comes after the run has ended has nothing to end.
    if (m_runState != runStopping || AnyBusyPanel()) {
        return;
    }
    m_runState = runIdle;
    m_dialogBar.Idle();
    m_menuEnabled = true;
    LogRunCounts();
    Changed();
    if (m_closing)
        CloseNow();
}

void CMainFrame::LogRunCounts() {
    LogTimeStamp();
    Log(summaryEntry(static_cast<int>(m_dialogBar.Successes()), static_cast<int>(m_dialogBar.Failures())));
    Log(runCountsEntry(static_cast<int>(m_dialogBar.Successes() - m_successesBeforeRun),
                       static_cast<int>(m_dialogBar.Failures() - m_failuresBeforeRun)));
}

void CMainFrame::OnScan() {
    // The ports whose device is a HID device or a chip's ROM (over HID or bulk pipes), and why
    // others with a device get no panel: nothing else would tell the user.
    std::vector<std::shared_ptr<usb::Port>> found;
    std::vector<std::wstring> foundNames;
    // A line for a port found that may still get its panel names that port's place in `found`.
    std::vector<std::pair<std::wstring, std::optional<std::size_t>>> passedOver;
    const std::size_t panels = static_cast<std::size_t>(m_sheet->GetMaxPorts());
    const std::wstring noPanel = L" gets no panel: " + panelsShown(static_cast<int>(panels));
    if (usb::HubMgr* hubs = usb::HubMgr::Instance()) {
        std::lock_guard lock(hubs->GetMutex());
        for (const auto& device : hubs->Snapshot()) {
            auto* hub = dynamic_cast<usb::Hub*>(device.get());
            if (!hub) continue;
            for (int number = 1; number <= hub->GetPortCount(); ++number) {
                const auto port = hub->GetPort(number);
                if (!port) continue;
                const int type = port->GetDeviceType();
                const bool romOrHid = type == 3 || type == 4 || type == 5;
                const auto named = [&](const std::wstring& description, const wchar_t* why) {
                    return platform::kernel::formatW(L"Scan: Hub %d, Port %d (%s)", hub->GetIndex(), number,
                                                     description.c_str()) +
                           why;
                };
                if (romOrHid && found.size() < maxScannedPorts) {
                    passedOver.emplace_back(named(port->GetDeviceDescription(), noPanel.c_str()), found.size());
                    found.push_back(port);
                    foundNames.push_back(named(port->GetDeviceDescription(), L""));
                } else if (romOrHid) {
                    passedOver.emplace_back(
                        named(port->GetDeviceDescription(), L" gets no panel: Scan binds at most 16 ports."),
                        std::nullopt);
                } else if (const auto left = leftOut(*port, type)) {
                    passedOver.emplace_back(named(left->first, left->second), std::nullopt);
                }
            }
        }
    }
    // The hub paths and numbers are kept before the panels that watch them go.
    std::vector<CPortMgrDlg::Binding> foundPorts;
    for (const auto& port : found) foundPorts.push_back({port->GetHubPath(), port->GetIndex()});
    std::vector<std::optional<CPortMgrDlg::Binding>> claims;
    for (const auto& panel : m_panels) claims.push_back(panel->ClaimedPort());
    const auto placed = placeOnPanels(foundPorts, claims, panels);
    for (const auto& [line, port] : passedOver) {
        if (!port || !placed[*port]) Announce(line);
    }
    if (found.empty()) {
        return;
    }
    // Panels between the ports kept are left unassigned. Ports that got no panel are kept after
    // the panels shown, in the order found, for a larger maximum.
    const CPortMgrDlg::Binding unassigned{L"", -1};
    std::vector<CPortMgrDlg::Binding> bindings;
    for (std::size_t port = 0; port < found.size(); ++port) {
        if (!placed[port]) continue;
        if (bindings.size() <= *placed[port]) bindings.resize(*placed[port] + 1, unassigned);
        bindings[*placed[port]] = foundPorts[port];
    }
    for (std::size_t port = 0; port < found.size(); ++port) {
        if (placed[port]) continue;
        if (bindings.size() < panels) bindings.resize(panels, unassigned);
        bindings.push_back(foundPorts[port]);
    }
    DestroyPanels();
    const std::wstring unsaved = SaveBindings(bindings);
    m_sheet->SetSelectedPorts(boundPorts(bindings));
    // The panels take the ports found, whether or not the settings could keep them.
    const bool created = CreatePanels(bindings);
    // The new panels' ports decide whether Start can run.
    ShowProfileState();
    if (!unsaved.empty()) {
        Announce(L"Scan: the settings could not be saved: " + unsaved +
                 L" The panels keep their ports until the tool ends.");
    }
    if (!created) {
        return;
    }
    // Its panel would only say "Unrecognized device." and wait for good.
    for (std::size_t port = 0; port < found.size(); ++port) {
        if (!placed[port] || *placed[port] >= m_panels.size()) continue;
        const auto& panel = m_panels[*placed[port]];
        if (panel->HasPort() && !panel->HasOperationForItsDevice())
            Announce(foundNames[port] +
                     L" is a chip no enabled operation of the profile updates: its panel shows \"Unrecognized "
                     L"device.\" until the chip is unplugged.");
    }
    settings().writeInt(L"Options", L"Refresh", 0);
    ActivateFrame(swHide);
}

std::wstring CMainFrame::SaveBindings(const std::vector<CPortMgrDlg::Binding>& bindings) {
    std::wstring unsaved;
    const auto keep = [&unsaved](bool written) {
        if (!written && unsaved.empty()) unsaved = settings().lastWriteError();
    };
    keep(settings().writeInt(L"Options", L"EnabledPorts", boundPorts(bindings)));
    for (std::size_t n = 0; n < maxScannedPorts; ++n) {
        const std::wstring section = platform::kernel::formatW(L"Panel %c", static_cast<wchar_t>(L'A' + n));
        const bool bound = n < bindings.size();
        keep(settings().writeString(section, L"Hub Name", bound ? bindings[n].hubName : std::wstring()));
        keep(settings().writeInt(section, L"Hub Index", bound ? bindings[n].hubIndex : -1));
    }
    return unsaved;
}

void CMainFrame::OnConfiguration() {
    m_sheetOpen = true;
    const auto profileName = [this] {
        const CPlayerProfile* current = m_sheet->GetCurrentProfile();
        return current ? current->GetName() : std::wstring();
    };
    const std::wstring profile = profileName();
    const int result = Modal([this] { return m_sheet->DoModal(); });
    m_sheetOpen = false;
    // A change the sheet could not keep is told where the user looks: a box in the window,
    // standard output and the log.
    for (const std::wstring& unwritten : m_sheet->ProfilePage().TakeUnwritten()) {
        Announce(unwritten);
        Modal([&unwritten] { return AfxMessageBox(unwritten.c_str(), MB_OK | MB_ICONWARNING); });
    }
    if (result == IDOK) {
        m_dialogBar.ClearProfileLists();
        m_dialogBar.FillProfileLists();
        if (CPlayerProfile* current = m_sheet->GetCurrentProfile()) {
            m_dialogBar.SelectProfile(current->GetName());
        }
        ShowProfileState();
    }
    // New panels only for what they are made of: their ports (a pending refresh says those
    // changed), their number, another profile or a change to its operations (a result of the list
    // that was would be shown against the list that is). Anything else, OK with nothing changed
    // above all, keeps every panel with the result its last run left on it.
    const bool newPanels = settings().getInt(L"Options", L"Refresh", 0) != 0 ||
                           (result == IDOK && (m_panels.size() != static_cast<std::size_t>(m_sheet->GetMaxPorts()) ||
                                               profileName() != profile ||
                                               m_sheet->ProfilePage().CurrentProfileEdited()));
    if (!newPanels) {
        for (const auto& panel : m_panels) {
            panel->SendMessage(WM_PORT_PANEL_EVENT, panelReconfigure);
        }
    } else {
        // Every panel goes (as many as the maximum before the sheet), then the new maximum's.
        DestroyPanels();
        if (CreatePanels()) {
            settings().writeInt(L"Options", L"Refresh", 0);
            ActivateFrame(swHide);
        }
        if (result == IDOK) ShowProfileState();
    }
    const bool logging = settings().getInt(L"Options", L"Enable Event Logging", 1) != 0;
    if (!logging && m_logger) {
        StopEventLogger();
    } else if (logging && !m_logger) {
        StartEventLogger();
    }
    Changed();
}

void CMainFrame::OnClose() {
    if (m_runState != runIdle && AnyAssignedPanelIn(CPortMgrDlg::stateOperating)) {
        // A close already under way (a stop signal) ends the tool once the runs are stopped.
        if (!m_closing)
            Modal([] { return AfxMessageBox(loadString(IDS_CLOSE_REFUSED).c_str(), MB_OK | MB_ICONINFORMATION); });
        return;
    }
    // A run whose lists have ended but that was not stopped has no summary in the log yet.
    if (m_runState != runIdle) {
        CloseAfterStop();
        return;
    }
    StopEventLogger();
    DestroyWindow();
}

int CMainFrame::Modal(const std::function<int()>& show) {
    ++m_modalDepth;
    const int result = show();
    if (--m_modalDepth == 0) {
        for (; m_deferredTerminates > 0; --m_deferredTerminates) PostMessageW(GetSafeHwnd(), WM_TERMINATE, 0, 0);
    }
    return result;
}

void CMainFrame::OnTerminate() {
    if (m_modalDepth > 0) {
        // The frame waits in a modal window, whose loop brought the signal here: the window ends
        // (as cancelled) and the signal is taken again once it has returned.
        ++m_deferredTerminates;
        viewHost().EndModals();
        return;
    }
    // A stop signal stops the runs as Stop does. Without a run, or at a second signal, the frame
    // closes at once.
    if (m_closing || m_runState == runIdle) {
        CloseNow();
        return;
    }
    m_signalStoppedRuns = AnyAssignedPanelIn(CPortMgrDlg::stateOperating);
    CloseAfterStop();
}

void CMainFrame::CloseAfterStop() {
    // The frame closes once the stopped runs are idle and the log has their summary
    // (OnStopCheck).
    m_closing = true;
    if (m_runState == runRunning)
        StartStop();
}

void CMainFrame::CloseNow() {
    // The panels are joined first: the lines their lists posted last come before the run's
    // summary, which a close that does not wait for the stop still writes.
    const bool runOpen = m_runState != runIdle;
    DestroyPanels();
    if (runOpen) {
        TakePostedLines();
        LogRunCounts();
    }
    StopEventLogger();
    DestroyWindow();
}

void CMainFrame::OnDestroy() {
    // The sheet outlives the frame: nothing of the frame's may be called from it any more.
    m_sheet->SetPortsBoundQuery(nullptr);
    m_sheet->ProfilePage().SetProfileChangedHandler(nullptr);
    SavePlacement();
    viewHost().FrameDestroyed(*this);
    DestroyPanels();
    // Every operation is joined: the lines and results they posted last are still taken (their
    // texts are this window's to free) before the log ends.
    TakePostedLines();
    StopEventLogger();
    m_dialogBar.DestroyWindow();
    PostQuitMessage(0);
}

void CMainFrame::TakePostedLines() {
    MSG message{};
    while (PeekMessageW(&message, GetSafeHwnd(), WM_LOG_LINE, WM_LOG_NUMBERED_LINE, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

void CMainFrame::OnLogLine(WPARAM, LPARAM lParam, bool numbered) {
    BSTR text = reinterpret_cast<BSTR>(lParam);
    if (numbered) {
        const std::wstring line = numberedEntry(static_cast<int>(m_dialogBar.Successes()),
                                                static_cast<int>(m_dialogBar.Failures()),
                                                std::wstring(text ? text : L"", text ? SysStringLen(text) : 0));
        SysFreeString(text);
        Log(line);
        return;
    }
    if (!m_logger || !m_logger->PostThreadMessage(CEventLogger::WM_LOG_LINE, CEventLogger::logWrite, lParam)) {
        SysFreeString(text);
    }
}

std::wstring CMainFrame::StillStopping(const wchar_t* word) {
    return platform::kernel::formatW(L"%s: the run is still stopping: wait until its lists have ended, then %s.", word,
                                     word);
}

void CMainFrame::OnStdinCommand(WPARAM command, LPARAM done) {
    switch (command) {
    case stdinStart:
        if (m_sheetOpen) {
            // The sheet rebuilds the panels at OK: a run behind it would lose its results.
            Announce(L"Start: the configuration sheet is open: close it first (OK or Cancel), then Start.");
        } else if (m_runState == runStopping) {
            // Taken later, it would start a run nobody asked for; dropped, the sender would not
            // know.
            Announce(StillStopping(L"Start"));
        } else if (IsCommandEnabled(ID_START_STOP)) {
            OnCommand(ID_START_STOP);
        } else if (m_runState == runIdle) {
            // A profile that cannot run: say why instead of nothing, in the window too.
            ShowProfileState();
            ReportProfileProblem();
        }
        break;
    case stdinScan:
        if (m_sheetOpen) {
            // The sheet's USB Ports page shows the panels' ports: a scan behind it would rebind
            // them under the user's eyes, and its OK or Cancel would then act on ports gone.
            Announce(L"Scan: the configuration sheet is open: close it first (OK or Cancel), then Scan.");
        } else if (IsCommandEnabled(ID_SCAN_DEVICES)) {
            OnCommand(ID_SCAN_DEVICES);
        } else if (m_runState == runStopping) {
            // New panels now would cut the stopping lists short, and their counts with them.
            Announce(StillStopping(L"Scan"));
        } else {
            // The window greys its button during a run; a word on standard input gets an answer.
            Announce(L"Scan: no scan during a run: stop it first (Start, or Stop in the window), then Scan.");
        }
        break;
    case stdinShow:
        ActivateFrame(swShow);
        break;
    case stdinHide:
        ActivateFrame(swHide);
        break;
    default:
        break;
    }
    if (done) {
        SetEvent(reinterpret_cast<HANDLE>(done));
    }
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate() ? 0 : -1;
    case WM_COMMAND:
        OnCommand(static_cast<UINT>(wParam & 0xFFFF));
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_LOG_LINE:
        OnLogLine(wParam, lParam, false);
        return 0;
    case WM_LOG_NUMBERED_LINE:
        OnLogLine(wParam, lParam, true);
        return 0;
    case WM_OPERATION_RESULT:
        m_dialogBar.UpdateStatistics(static_cast<int>(wParam), static_cast<DWORD>(lParam));
        return 0;
    case WM_STOP_CHECK:
        OnStopCheck();
        return 0;
    case WM_STDIN_COMMAND:
        OnStdinCommand(wParam, lParam);
        return 0;
    case WM_BRING_TO_FRONT:
        ++m_frontRequests;
        if (m_placement.showCommand == swMinimised || m_placement.showCommand == swMinimisedInactive) {
            m_placement.showCommand = swRestore;
        }
        Changed();
        return 0;
    case WM_TERMINATE:
        OnTerminate();
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}
