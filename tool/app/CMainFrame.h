#pragma once
// The tool's only top-level window: one port panel per configured USB port in a grid of four
// columns, the dialog bar at the bottom and a status bar. It carries the run state behind the
// Start/Stop button, rebuilds the panels after a device scan or a configuration change, owns the
// event-log thread, keeps its placement in the settings, and carries out the commands of the
// standard-input thread. It starts hidden; "Show" on standard input makes it visible.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Wnd.h"
#include "tool/app/CEventLogger.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/CQsDialogBar.h"
#include "tool/app/ModelNotifier.h"

class CConfigMgrSheet;

class CMainFrame : public CWnd, public ostrel::ModelNotifier {
public:
    static constexpr int statusBarId = 59393;
    static constexpr int dialogBarId = 59392;
    static constexpr int firstPanelId = 59393;
    static constexpr int columns = 4;
    // Our geometry (the windows have no templates here): a panel's default size, the dialog
    // bar's height, and what the frame adds around its client area.
    static constexpr int panelWidth = 260;
    static constexpr int panelHeight = 190;
    static constexpr int dialogBarHeight = 140;
    static constexpr int menuHeight = 20;
    // Scan binds at most this many ports.
    static constexpr std::size_t maxScannedPorts = 16;

    enum RunState { runIdle = 0, runRunning = 1, runStopping = 2 };
    // The standard-input commands the frame carries out (wParam of WM_STDIN_COMMAND).
    enum StdinCommand { stdinStart = 1, stdinScan = 2, stdinShow = 3, stdinHide = 4 };
    // Show commands of the placement.
    static constexpr int swHide = 0;
    static constexpr int swNormal = 1;
    static constexpr int swMinimised = 2;
    static constexpr int swMaximised = 3;
    static constexpr int swShow = 5;
    static constexpr int swMinimisedInactive = 7;
    static constexpr int swRestore = 9;

    // The frame's window state as the view shows it.
    struct Placement {
        RECT normal{0, 0, 0, 0};
        int showCommand = swHide;
        bool visible = false;
    };

    CMainFrame();
    ~CMainFrame() override;

    // Creates the window (class "CQsOstrelAppClass") and everything in it; false when a part
    // fails. `firstActivation` runs once, at the first ActivateFrame (the standard-input thread).
    BOOL LoadFrame(CConfigMgrSheet* sheet, std::wstring productVersion, std::function<void()> firstActivation,
                   std::function<void()> about);
    void ActivateFrame(int showCommand);

    // Commands and their enabled state.
    void OnCommand(UINT id);
    bool IsCommandEnabled(UINT id) const;
    // The Start/Stop button's update handler, run while the window is shown and idle: a stop
    // that no list holds up any more ends at once (its counts logged), not at the bar's next
    // check.
    void OnUpdateStartStop();
    // Start's state, the dialog bar's profile state and the status line, from the profile
    // checks (after the profile or the panels' ports changed).
    void ShowProfileState();

    // The process-wide flag of "Show" and "Hide".
    static bool WindowVisible();
    static void SetWindowVisible(bool visible);

    int GetRunState() const { return m_runState; }
    CQsDialogBar& DialogBar() { return m_dialogBar; }
    const std::vector<std::unique_ptr<CPortMgrDlg>>& Panels() const { return m_panels; }
    CEventLogger* EventLogger() const { return m_logger.get(); }
    Placement GetPlacement() const { return m_placement; }
    std::wstring GetStatusText() const { return m_statusText; }
    std::wstring GetTitle() const { return L"Ostrel"; }
    // The view tells where the user moved the window (its normal position).
    void SetNormalRect(const RECT& rect);
    // Times another copy asked this one to come to the front.
    int FrontRequests() const { return m_frontRequests; }
    // A stop signal came while a panel still ran its operations: their runs did not finish.
    bool SignalStoppedRuns() const { return m_signalStoppedRuns; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL OnCreate();
    void OnDestroy();
    void OnClose();
    void StartStop();
    void OnScan();
    // Keeps the ports Scan found in the settings; why it could not, or empty.
    std::wstring SaveBindings(const std::vector<CPortMgrDlg::Binding>& bindings);
    void OnConfiguration();
    void OnStopCheck();
    void OnLogLine(WPARAM wParam, LPARAM lParam, bool numbered);
    void Log(const std::wstring& text);
    // A line for the user on standard output ("#" first) and in the event log.
    void Announce(const std::wstring& line);
    // Names each binding the settings keep for a panel beyond those shown: it waits there unused
    // until the maximum is raised.
    void TellUnshownBindings();
    void LogTimeStamp();
    // The end of a run in the log: a time stamp, the session's counts and the run's own.
    void LogRunCounts();
    void OnStdinCommand(WPARAM command, LPARAM done);
    // A word's refusal while a stopped run's lists are still ending.
    static std::wstring StillStopping(const wchar_t* word);
    void OnTerminate();
    // Runs `show`, which shows a modal window (the sheet, a message box), and returns its
    // result. A stop signal that comes meanwhile ends that window and is taken once it has
    // returned: the frame closes from its own loop, not from within the window's.
    int Modal(const std::function<int()>& show);
    // Stops the run as Stop does and closes once it is idle and summed up in the log.
    void CloseAfterStop();
    // Closes at once, whatever runs.
    void CloseNow();
    bool AnyBusyPanel() const;
    // Handles the log lines and results the operations posted and the frame has not taken yet.
    void TakePostedLines();
    // Some panel is bound to a port.
    bool AnyPanelBound() const;
    // The panels, as many as the maximum; the first take `bindings` (those the others' settings
    // hold).
    BOOL CreatePanels(const std::vector<CPortMgrDlg::Binding>& bindings = {});
    void DestroyPanels();
    void StartEventLogger();
    void StopEventLogger();
    // Why the current profile cannot run (the profile's own status text where it has one); empty
    // when it can.
    // `portsCount` false: as if a port were bound.
    std::wstring ProfileProblemText(bool portsCount = true) const;
    // That text (or the warning of a profile that runs without some of its operations), then
    // each failing operation's own text; empty when every operation can run.
    std::vector<std::wstring> ProfileProblemLines(bool portsCount = true) const;
    // Writes those lines to standard output and to the event log.
    void ReportProfileProblem(bool portsCount = true);
    // A line of those as standard output gives it: the profile's own status with its file and
    // fault.
    std::wstring ToldLine(const std::wstring& line) const;
    // What a run started now could not write (WriteCheck.h), each problem as a clause.
    std::vector<std::wstring> WriteProblems() const;
    // At Start: refuses the run, saying why, when it could not write all it would (a log that
    // could not be opened is tried again first); false when the run may start.
    bool RefusedForWriteProblems();
    bool AnyAssignedPanelIn(int state) const;
    RECT FitToPanels() const;
    void SavePlacement();

    CConfigMgrSheet* m_sheet = nullptr;
    std::vector<std::unique_ptr<CPortMgrDlg>> m_panels;
    CQsDialogBar m_dialogBar;
    std::wstring m_statusText;
    int m_runState = runIdle;
    // A close (by the user or a stop signal) waits for the stopped runs: the frame closes once
    // they are idle.
    bool m_closing = false;
    bool m_signalStoppedRuns = false;
    // How deep the frame waits in modal windows, and the stop signals that came meanwhile.
    int m_modalDepth = 0;
    int m_deferredTerminates = 0;
    // The session's counts when the run started: the run's own are what they grew by.
    DWORD m_successesBeforeRun = 0;
    DWORD m_failuresBeforeRun = 0;
    std::unique_ptr<CEventLogger> m_logger;
    bool m_menuEnabled = true;
    // The configuration sheet is shown (modally, from the menu).
    bool m_sheetOpen = false;
    Placement m_placement;
    std::wstring m_productVersion;
    std::function<void()> m_firstActivation;
    std::function<void()> m_about;
    int m_frontRequests = 0;
};
