#pragma once
// The status bar of a run, docked at the bottom of the main window: the profile in use and its
// version, the run's start, elapsed time, average duration, counts and failure rate, a status
// line, the big Start/Stop button and "Scan devices". It keeps the run statistics, which grow for
// the life of the bar. Lives on the user-interface thread; its one-second timer (3999) updates
// the elapsed time and, while stopping, asks the main window for the stop check.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/Wnd.h"
#include "tool/app/CQsColorBtn.h"
#include "tool/app/ModelNotifier.h"

class CConfigMgrSheet;

class CQsDialogBar : public CWnd, public ostrel::ModelNotifier {
public:
    // Controls of the bar (labels come in pairs with their values).
    static constexpr int IDC_GROUP = 1150;
    static constexpr int IDC_PROFILE_LABEL = 1151;
    static constexpr int IDC_PROFILE_COMBO = 1129;
    static constexpr int IDC_PROFILE_COMBO_ALT = 1175;
    static constexpr int IDC_STATUS_LABEL = 1169;
    static constexpr int IDC_STATUS = 1170;
    static constexpr int IDC_VERSION_LABEL = 1155;
    static constexpr int IDC_VERSION = 1156;
    static constexpr int IDC_STARTED_LABEL = 1157;
    static constexpr int IDC_STARTED = 1158;
    static constexpr int IDC_ELAPSED_LABEL = 1159;
    static constexpr int IDC_ELAPSED = 1160;
    static constexpr int IDC_AVERAGE_LABEL = 1161;
    static constexpr int IDC_AVERAGE = 1162;
    static constexpr int IDC_SUCCESSES_LABEL = 1163;
    static constexpr int IDC_SUCCESSES = 1164;
    static constexpr int IDC_FAILURES_LABEL = 1165;
    static constexpr int IDC_FAILURES = 1166;
    static constexpr int IDC_FAILURE_RATE_LABEL = 1167;
    static constexpr int IDC_FAILURE_RATE = 1168;
    static constexpr int IDC_SCAN = 32777;
    static constexpr UINT_PTR timerId = 3999;
    static constexpr COLORREF statusErrorColor = 200;
    static constexpr COLORREF windowTextColor = 0x000000;

    CQsDialogBar();
    ~CQsDialogBar() override;

    // Creates the bar's window (on the user-interface thread), texts its controls and keeps the
    // sheet and the main window (which gets the stop check). `productVersion` is empty when the
    // tool has no version resource.
    BOOL Create(CWnd* mainWindow, CConfigMgrSheet* sheet, const std::wstring& productVersion);

    void StartRun(const std::wstring& profileName);
    void Stopping();
    void Idle();
    void Ready();
    void Disable();
    void UpdateStatistics(int result, DWORD durationMs);

    void ClearProfileLists();
    void FillProfileLists();
    void SelectProfile(const std::wstring& name);
    std::wstring CurrentProfileName() const;
    void ShowProfileState();
    void SetSelectedPortCount(int count);
    // A selection change of the profile combo (the view's notification).
    void OnProfileSelChange(int index);

    std::wstring GetText(int control) const;
    COLORREF GetStatusTextColor() const;
    CQsColorBtn& Button() { return m_button; }
    const CQsColorBtn& Button() const { return m_button; }
    const std::vector<std::wstring>& ProfileNames() const { return m_profiles; }
    int ProfileSelection() const { return m_selection; }
    bool IsProfileComboEnabled() const { return m_comboEnabled; }
    bool IsRunning() const { return m_running; }
    bool IsStopping() const { return m_stopping; }
    DWORD Successes() const;
    DWORD Failures() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SetText(int control, const std::wstring& text);
    void OnTimer();
    std::wstring Duration(std::uint64_t seconds) const;

    CQsColorBtn m_button;
    mutable std::mutex m_statistics;
    DWORD m_successes = 0;
    DWORD m_failures = 0;
    std::uint64_t m_totalMs = 0;
    std::int64_t m_startTime = 0;
    bool m_running = false;
    bool m_stopping = false;
    std::wstring m_separator = L":";
    CConfigMgrSheet* m_sheet = nullptr;
    CWnd* m_mainWindow = nullptr;
    std::map<int, std::wstring> m_texts;
    std::vector<std::wstring> m_profiles;
    int m_selection = -1;
    bool m_comboEnabled = true;
};
