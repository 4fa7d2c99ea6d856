/*
 * Holds the bar's texts, button look, profile list and run figures as plain data and calls
 * Changed() after updating them. Texts sit in one map keyed by control id; SetText only writes
 * there, so its callers notify once after a batch. A run passes through StartRun, Stopping and
 * Idle, which ends in Ready. Choosing a profile goes through the sheet and comes back in
 * ShowProfileState, which picks Ready or Disable by the sheet's verdict. Create has to come first,
 * because the profile methods work on the sheet it stores.
 */
#include "tool/app/CQsDialogBar.h"

#include "platform/desktop/AppSettings.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Time.h"
#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/EventLogTexts.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/ToolStrings.h"

namespace {

using platform::kernel::formatW;

// Local wall-clock time in whole seconds, the fraction cut off. StartRun stores one reading and
// OnTimer subtracts it from a later one.
std::int64_t nowSeconds() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::int64_t ms = 0;
    platform::kernel::msFromSystemTime(now, ms);
    return ms / 1000;
}

// A COLORREF keeps red in the lowest byte and green in the next: 200 is a pure red, 51200 is 200 *
// 256 and so a pure green, and 0xFFFF is full red plus full green.
constexpr COLORREF red200 = 200;
constexpr COLORREF green200 = 51200;
constexpr COLORREF yellow = 0xFFFF;
constexpr COLORREF darkRed = 128;
constexpr COLORREF white = 0xFFFFFF;

}  // namespace

CQsDialogBar::CQsDialogBar() = default;

CQsDialogBar::~CQsDialogBar() = default;

BOOL CQsDialogBar::Create(CWnd* mainWindow, CConfigMgrSheet* sheet, const std::wstring& productVersion) {
    if (!CreateEx()) {
        return FALSE;
    }
    m_mainWindow = mainWindow;
    m_sheet = sheet;
    m_button.SetBold(true);
    for (int control : {IDC_STATUS, IDC_VERSION, IDC_STARTED, IDC_ELAPSED, IDC_AVERAGE, IDC_SUCCESSES,
                        IDC_FAILURES, IDC_FAILURE_RATE}) {
        m_texts[control].clear();
    }
    using namespace ostrel;
    std::wstring group = loadString(IDS_STATUS_INFORMATION);
    if (!productVersion.empty()) {
        group += formatW(L" (v%s)", productVersion.c_str());
    }
    m_texts[IDC_GROUP] = group;
    m_texts[IDC_PROFILE_LABEL] = loadString(IDS_PROFILE_LABEL);
    m_texts[IDC_STATUS_LABEL] = loadString(IDS_STATUS_LABEL);
    m_texts[IDC_VERSION_LABEL] = loadString(IDS_VERSION_LABEL);
    m_texts[IDC_STARTED_LABEL] = loadString(IDS_STARTED_LABEL);
    m_texts[IDC_ELAPSED_LABEL] = loadString(IDS_ELAPSED_LABEL);
    m_texts[IDC_AVERAGE_LABEL] = loadString(IDS_AVERAGE_LABEL);
    m_texts[IDC_SUCCESSES_LABEL] = loadString(IDS_SUCCESSFUL_LABEL);
    m_texts[IDC_FAILURES_LABEL] = loadString(IDS_FAILED_LABEL);
    m_texts[IDC_FAILURE_RATE_LABEL] = loadString(IDS_FAILURE_RATE_LABEL);
    m_texts[IDC_SCAN] = loadString(IDS_SCAN_DEVICES);
    Changed();
    return TRUE;
}

void CQsDialogBar::SetText(int control, const std::wstring& text) { m_texts[control] = text; }

// Uses find rather than operator[], so asking for a control without a text yields an empty string
// and adds no entry.
std::wstring CQsDialogBar::GetText(int control) const {
    auto it = m_texts.find(control);
    return it == m_texts.end() ? std::wstring() : it->second;
}

// Only the shown texts go back to zero. The counters behind them go on: after three successes in
// earlier runs, the next success shows 4, not 1.
void CQsDialogBar::StartRun(const std::wstring&) {
    m_comboEnabled = false;
    m_startTime = nowSeconds();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    SetText(IDC_STARTED, ostrel::ctimeText(now));
    SetText(IDC_ELAPSED, L"0:0:0");
    SetText(IDC_AVERAGE, L"");
    SetText(IDC_SUCCESSES, L"0");
    SetText(IDC_FAILURES, L"0");
    SetText(IDC_FAILURE_RATE, L"0%");
    m_button.SetWindowText(ostrel::loadString(ostrel::IDS_STOP));
    m_button.SetColors(red200, 0);
    m_button.EnableWindow(true);
    SetTimer(timerId, 1000);
    m_running = true;
    Changed();
}

// The timer is left running on purpose: with m_stopping set, each tick posts WM_STOP_CHECK to the
// main window until Idle clears the flag.
void CQsDialogBar::Stopping() {
    m_button.SetWindowText(ostrel::loadString(ostrel::IDS_STOPPING));
    m_button.SetBold(false);
    m_button.SetColors(yellow, darkRed);
    m_button.EnableWindow(false);
    m_stopping = true;
    Changed();
}

void CQsDialogBar::Idle() {
    // Disable may already have killed the timer and cleared m_running, so the timer is killed only
    // while the flag stands.
    if (m_running) {
        KillTimer(timerId);
        m_running = false;
    }
    m_stopping = false;
    m_comboEnabled = true;
    Ready();
}

void CQsDialogBar::Ready() {
    m_button.SetWindowText(ostrel::loadString(ostrel::IDS_START));
    // Stopping took the bold off, so it has to be put back here.
    m_button.SetBold(true);
    m_button.SetColors(green200, white);
    m_button.EnableWindow(true);
    Changed();
}

void CQsDialogBar::Disable() {
    // The label stays, drawn greyed: an empty grey box would not say what cannot be pressed.
    m_button.SetWindowText(ostrel::loadString(ostrel::IDS_START));
    m_button.SetColors(CQsColorBtn::buttonFace, white);
    m_button.EnableWindow(false);
    if (m_running) {
        KillTimer(timerId);
        m_running = false;
    }
    Changed();
}

// Hours are neither padded nor wrapped at a day, minutes and seconds have two digits: 3725 seconds
// give 1:02:05, and 90000 give 25:00:00.
std::wstring CQsDialogBar::Duration(std::uint64_t seconds) const {
    return formatW(L"%d%s%02d%s%02d", static_cast<int>(seconds / 3600), m_separator.c_str(),
                   static_cast<int>(seconds / 60 % 60), m_separator.c_str(), static_cast<int>(seconds % 60));
}

void CQsDialogBar::UpdateStatistics(int result, DWORD durationMs) {
    {
        std::lock_guard lock(m_statistics);
        // A result other than 0 or 1 changes neither counter, though its duration is still added
        // below once a success exists.
        if (result == 1) {
            ++m_successes;
        } else if (result == 0) {
            ++m_failures;
        }
        // As the statistics always were: a duration counts once a success exists, and the
        // average divides by the successes alone.
        if (m_successes != 0) {
            SetText(IDC_SUCCESSES, formatW(L"%d", m_successes));
            // For a success of 4000 ms, a failure of 2000 ms and a success of 6000 ms the total is
            // 12000; divided by two successes and by 1000 that shows 0:00:06.
            m_totalMs += durationMs;
            SetText(IDC_AVERAGE, Duration(m_totalMs / m_successes / 1000));
        }
        if (m_failures != 0) {
            SetText(IDC_FAILURES, formatW(L"%d", m_failures));
            // The factor 100.0 comes first so that the whole calculation is in floating point: one
            // failure beside three successes gives 25.00. The divisor is at least 1 inside this
            // branch.
            const double rate = 100.0 * m_failures / (m_successes + m_failures);
            SetText(IDC_FAILURE_RATE, formatW(L"%#.2f", rate) + L"%");
        }
    }
    // Called after the lock is released: a listener that asks for Successes() or Failures() in
    // response would otherwise lock the same non-recursive mutex twice.
    Changed();
}

DWORD CQsDialogBar::Successes() const {
    std::lock_guard lock(m_statistics);
    return m_successes;
}

DWORD CQsDialogBar::Failures() const {
    std::lock_guard lock(m_statistics);
    return m_failures;
}

void CQsDialogBar::OnTimer() {
    if (m_running) {
        SetText(IDC_ELAPSED, Duration(static_cast<std::uint64_t>(nowSeconds() - m_startTime)));
        Changed();
    }
    if (m_stopping && m_mainWindow) {
        m_mainWindow->PostMessage(ostrel::WM_STOP_CHECK);
    }
}

LRESULT CQsDialogBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == timerId) {
        OnTimer();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CQsDialogBar::ClearProfileLists() {
    m_profiles.clear();
    m_selection = -1;
    Changed();
}

// Asks the sheet for names from index 0 upwards until it has none to give. m_selection keeps its
// old value, which CurrentProfileName checks against the new list's size.
void CQsDialogBar::FillProfileLists() {
    m_profiles.clear();
    for (int i = 0;; ++i) {
        auto name = m_sheet->GetProfileName(i);
        if (!name) {
            break;
        }
        m_profiles.push_back(*name);
    }
    Changed();
}

// A name that is not in the list leaves the selection alone here, but the sheet is still asked;
// ShowProfileState then moves the selection to the profile the sheet reports as current.
void CQsDialogBar::SelectProfile(const std::wstring& name) {
    for (std::size_t i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles[i] == name) {
            m_selection = static_cast<int>(i);
        }
    }
    m_sheet->SelectProfile(name);
    ShowProfileState();
}

void CQsDialogBar::OnProfileSelChange(int index) {
    if (index < 0 || index >= static_cast<int>(m_profiles.size())) {
        return;
    }
    m_selection = index;
    SelectProfile(m_profiles[static_cast<std::size_t>(index)]);
}

// Without a valid selection, as after ClearProfileLists sets it to -1, the name comes from the
// stored settings, or is empty when none is stored.
std::wstring CQsDialogBar::CurrentProfileName() const {
    if (m_selection >= 0 && m_selection < static_cast<int>(m_profiles.size())) {
        return m_profiles[static_cast<std::size_t>(m_selection)];
    }
    return platform::desktop::appSettings().getString(L"Player Profile", L"Player Description", L"");
}

void CQsDialogBar::ShowProfileState() {
    CPlayerProfile* profile = m_sheet->GetCurrentProfile();
    if (!profile) {
        Changed();
        return;
    }
    for (std::size_t i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles[i] == profile->GetName()) {
            m_selection = static_cast<int>(i);
        }
    }
    const UINT problem = m_sheet->ProfileProblem();
    if (problem == 0) {
        // The words of a problem that has gone would stand beside a Start that works.
        SetText(IDC_STATUS, L"");
        SetText(IDC_VERSION, profile->GetFirmwareVersion());
        Ready();
    } else {
        SetText(IDC_STATUS, ostrel::loadString(problem));
        SetText(IDC_VERSION, L"");
        Disable();
    }
    Changed();
}

// Before Create has stored a sheet, the error colour is returned.
COLORREF CQsDialogBar::GetStatusTextColor() const {
    return m_sheet && m_sheet->ProfileProblem() == 0 ? windowTextColor : statusErrorColor;
}

void CQsDialogBar::SetSelectedPortCount(int count) { m_sheet->SetSelectedPorts(count); }
