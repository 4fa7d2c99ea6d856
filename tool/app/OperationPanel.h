#pragma once
// What an operation needs of the port panel that owns it: the panel's bars and status line, its
// run-time statistics, its name and number for log lines and file names, the window that takes
// the operation's results (WM_PORT_PANEL_EVENT, sent), and the window that takes its log lines
// (WM_LOG_LINE and WM_LOG_NUMBERED_LINE, posted with a system string the receiver frees).
// Operations call these from their own threads.

#include <string>

#include "platform/kernel/WinTypes.h"
#include "platform/user/Windows.h"

namespace ostrel {

class OperationPanel {
public:
    virtual ~OperationPanel() = default;

    // A text (or none) for the status line; `step` is added to the main bar (which never goes
    // below 0; -32768 brings it back to 0, 10000 marks an already finished device); a secondary
    // maximum of -1 hides the secondary bar, a positive one shows it at `subPosition`, 0 leaves
    // it as it is.
    virtual void UpdateProgress(const wchar_t* text, int step, int subMaximum, int subPosition) = 0;
    // The whole reason of a run that failed or was stopped, told before the run's result: the
    // panel keeps it on show until its next run, whatever is reported meanwhile, where the run
    // counts its chip as failed.
    virtual void SetFailureReason(const std::wstring& reason) { (void)reason; }
    // The duration of a successful run.
    virtual void AddRunTime(DWORD milliseconds) = 0;
    // "Panel %c": the first field of every log line.
    virtual std::wstring GetName() const = 0;
    // The panel's index, from 0.
    virtual int GetNumber() const = 0;
    // Where WM_PORT_PANEL_EVENT goes.
    virtual HWND GetPanelWindow() const = 0;
    // Where log lines go (the main window); null drops them.
    virtual HWND GetLogWindow() const = 0;
};

}  // namespace ostrel
