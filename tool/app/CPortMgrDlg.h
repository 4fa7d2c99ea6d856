#pragma once
// A port panel: one USB port in the main window, lettered A, B, C… It is bound to one hub port,
// watches it through the device manager, owns the operations of the current profile for that port
// and runs them one after the other, shows their progress, status and result, reports results to
// the main window, echoes status and progress lines on standard output and, when enabled, writes
// "OK" or "NG" to a serial port of its own. Between runs a monitor operation shows what is
// connected.
//
// Three threads meet here: the window thread (panel events, binding, building), the device
// manager's thread (device changes) and the operations' threads (progress). The panel state, the
// current operation, the list position and what the view shows are kept under the panel's lock;
// nothing that waits for another thread (joining an operation, unregistering from the device
// manager, sending a message) is done while holding it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Wnd.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/UniqueHandle.h"
#include "tool/app/ModelNotifier.h"
#include "tool/app/OperationPanel.h"
#include "tool/app/WriteCheck.h"
#include "tool/devices/DeviceManager.h"

class COperation;
class COpMonitor;
class CPlayerProfile;

namespace usb {
class Port;
}

class CPortMgrDlg : public CWnd, public ostrel::ModelNotifier, public ostrel::OperationPanel {
public:
    // A line on standard output, as the tool echoes its steps: "#", the text, CR LF; nothing for
    // an empty text.
    static void Echo(const std::wstring& text);
    static constexpr int IDC_TITLE = 1001;
    static constexpr int IDC_DRIVES_LABEL = 1006;
    static constexpr int IDC_DRIVES = 1004;
    static constexpr int IDC_STATUS = 1055;
    static constexpr int IDC_RESULT = 1005;
    static constexpr COLORREF blue = 0xCC6A09;   // RGB 9, 106, 204
    static constexpr COLORREF green = 0x0BD94E;  // RGB 78, 217, 11
    static constexpr COLORREF red = 0x0000FF;    // RGB 255, 0, 0

    enum PanelState { stateUnrecognised = 0, stateMonitoring = 1, stateOperating = 2, stateFinished = 3 };

    // What the view shows, read whole under the panel's lock.
    struct View {
        std::wstring title;
        std::wstring drivesLabel;
        std::wstring drives;
        std::wstring status;
        std::wstring result;
        int mainRange = 0;
        int mainPosition = 0;
        COLORREF mainColor = blue;
        bool secondaryVisible = false;
        int secondaryRange = 0;
        int secondaryPosition = 0;
        bool enabled = false;
    };

    // The profile the panel builds its operations from: the application's current one.
    using ProfileSource = std::function<CPlayerProfile*()>;

    // `frame` takes the results and log lines (may be null in tests).
    CPortMgrDlg(CWnd* frame, int index, ProfileSource profile = {});
    ~CPortMgrDlg() override;

    // A hub path and port number.
    struct Binding {
        std::wstring hubName;
        int hubIndex;
    };

    // A binding as a panel's section of the settings keeps it ("Panel A"): the hub's name and
    // the port's number. A number the tool cannot take (a word, digits beyond any port, a letter
    // after them) is none; blanks around it are an editor's and are let be.
    struct StoredBinding {
        std::wstring hubName;
        std::wstring hubIndexText;    // as written
        std::optional<int> hubIndex;  // null: the text is no port number; -1: no port

        static StoredBinding Read(const std::wstring& section);
        // A hub and something meant as its port.
        bool NamesAPort() const { return !hubName.empty() && hubIndex != -1; }
        // "Hub 1, Port 2", "port 2 of the hub NAME" (no such hub now), or "port abc".
        std::wstring PortName() const;
    };

    // Creates the panel's window: its texts, its binding (`binding`, else the one saved in the
    // settings), its operations and its result port. A port one of `before` is bound to already
    // is not taken: two panels would drive one chip.
    BOOL Create(const std::optional<Binding>& binding = std::nullopt,
                const std::vector<const CPortMgrDlg*>& before = {});

    int GetIndex() const { return m_index; }
    wchar_t GetLetter() const { return static_cast<wchar_t>(L'A' + m_index); }
    bool HasPort() const;
    // The port the panel is bound to, or else the one it lost when its hub left the bus; none
    // when it has neither.
    std::optional<Binding> ClaimedPort() const;
    bool IsBoundTo(const std::shared_ptr<usb::Port>& port) const;
    int GetPanelState() const;
    View GetView() const;
    bool IsRunning() const;
    // The panel has work in hand: an operation runs, waits for a recognised device, or its list
    // worker has not yet said its last word.
    bool IsBusy() const;
    // The operations built from the profile (the window thread's view of them).
    std::size_t OperationCount() const;
    // An enabled operation of the profile has a list for the device on the panel's port.
    bool HasOperationForItsDevice() const;
    // The files the panel's operations write back from its chip, with their sizes.
    std::vector<ostrel::ReadBack> ReadBacks() const;

    // ostrel::OperationPanel, called on the operations' threads.
    void UpdateProgress(const wchar_t* text, int step, int subMaximum, int subPosition) override;
    void SetFailureReason(const std::wstring& reason) override;
    void AddRunTime(DWORD milliseconds) override;
    // "Panel %c": the first field of every log line, and the settings section.
    std::wstring GetName() const override;
    int GetNumber() const override { return m_index; }
    HWND GetPanelWindow() const override { return GetSafeHwnd(); }
    HWND GetLogWindow() const override;

    // From the main window: ends the monitor's thread.
    void KillMonitor();

    // The process-wide values the panels share.
    static bool OperationsCompleted();
    static void ResetEchoes();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Called on the device manager's thread for the bound hub port.
    class Listener;

    void OnPanelEvent(WPARAM event, LPARAM parameter);
    void OnResult(WPARAM event, LPARAM parameter);
    void OnDeviceChange(const DeviceClass::NotifyStruct& record);
    void OnDestroy();

    // The binding saved, unless none is (no hub name or the port number -1).
    std::optional<Binding> SavedBinding() const;
    // The port the saved hub name and index name, or null.
    std::shared_ptr<usb::Port> GetPort() const;
    // When a port was saved but is not there (settings from other hardware): says so on standard
    // output and in the event log. SetPort(nullptr) then clears the binding.
    void DropMissingPort();
    // A saved binding to the port `owner` is bound to already (a hand-edited settings file): says
    // so as DropMissingPort does. SetPort(nullptr) then clears it.
    void DropTakenPort(const CPortMgrDlg& owner);
    // Tells a dropped saved binding on standard output and in the event log.
    void TellDroppedBinding(const std::wstring& why);
    // Binds to `port` (null unbinds) and saves the binding.
    void SetPort(std::shared_ptr<usb::Port> port);
    // The panel is bound to a port whose hub has left the bus (and may be back as another hub).
    bool HoldsLostPort() const;
    // Unbinds from such a port; a run under way on it ends there, its lists stopped, with its
    // verdict and its count.
    void LetGoOfLostPort();
    // Ends the registration with the device manager; no listener call runs after it.
    void StopListening();
    void StartMonitor();
    void BuildOperations();
    void StopAllOperations();
    // With the lock held: picks the next operation (or the monitor) and starts it; the new state.
    int NextOperation();
    // With the lock held: from `from` on, the first operation that serves the chip on the port
    // (once an operation of the run has served it, the first that goes on from the chip as it was
    // left); none while the port has no chip, or when no such operation is left.
    std::optional<std::size_t> NextServing(std::size_t from) const;
    // With the lock held: the port device's drive letters into the drives field.
    void ShowDrives();
    // With the lock held: the event to the current operation, if there is one.
    void PostToCurrent(int event);
    // With the lock held: the text in the result box (unless a result stays there) and on
    // standard output.
    void ShowAndEcho(const std::wstring& text);
    // With the lock held: the result box and the bar keep the last run's result: a failure until
    // the next run, a success while only the monitor reports and the device on the port has not
    // changed.
    bool ResultStays() const;
    // With the lock held: the run failed; its reason and the full red bar stay on show until the
    // panel's next run, whatever the operations and the monitor report meanwhile.
    void ShowFailure();
    // How a run ended, for its verdict and its count.
    enum class RunEnd {
        passed,          // its list completed: "OK", one chip updated
        finishedBefore,  // the chip was finished before it came: "OK", one chip passed
        failed,          // "NG", one chip failed
        stopped,         // stopped while a list ran for its chip: "NG", one chip failed
        unserved,        // stopped with a chip no operation serves: "NG", one chip failed
        notBegun,        // stopped before a list ran for a chip: "NG", no chip counted
    };

    // With the lock held: a list that completed: "Waiting to complete..." (unless /TestLoop),
    // the text of the result box and, when `announce`, the operations-completed flag and its
    // line on standard output.
    void ReportCompletion(bool finishedDevice, bool announce);
    // After a completed run: the chip it completed with, a green bar at its total, and the run's
    // end.
    void KeepCompletion(bool finishedBefore);
    // With the lock held: the port shows the chip the last run completed with.
    bool ShowsCompletedChip() const;
    void PostResult(WPARAM result, DWORD runTime);
    // With the lock held, once per run (later calls do nothing): the verdict on the result port
    // and the chip's count to the main window.
    void EndRun(RunEnd end);
    // With the lock held: how a run whose current operation reported a stop ended.
    RunEnd StoppedRun() const;
    // A run that ended so counts its chip as failed (and shows it so until the next Start).
    static bool CountsAFailedChip(RunEnd end);
    // With the lock held: the current run has had a chip to work on: a list of it ran, or runs.
    bool RunTouchedAChip() const;
    void WriteComResult(const char* code);
    void OpenComPort();

    CWnd* const m_frame;
    const int m_index;
    const ProfileSource m_profileSource;

    mutable std::recursive_mutex m_lock;
    View m_view;
    int m_state = stateMonitoring;
    bool m_running = false;
    bool m_failed = false;
    // The USB identity of the chip the last run completed with, until the next run begins. That
    // chip going off the bus and coming back (it re-enumerates, or its arrival reaches the panel
    // only after the list had found it) is no new chip: the panel stays completed.
    std::wstring m_completedChip;
    // That chip was in its ROM when its run completed.
    bool m_completedInRom = false;
    // The bar shows the last run's result (its full length in green or red): the monitor's
    // reports leave it until the device on the port changes or a run starts.
    bool m_keepResult = false;
    // The reason the current run's operation gave for its failure, and whether a failure is on
    // show (from a failed result until the next run begins).
    std::wstring m_failureReason;
    bool m_showingFailure = false;
    DWORD m_runTime = 0;
    int m_mainTotal = 0;
    // A run began (Start, or a new chip restarting the list) and its verdict, "OK" or "NG", has
    // not gone to the result port yet: every run gets exactly one, stopped runs included.
    bool m_verdictOwed = false;
    // An operation of the current run completed its list for the chip.
    bool m_listCompleted = false;
    // An operation of the current run ended well on the chip: its list completed, or it found the
    // chip finished.
    bool m_chipServed = false;
    // The chip left the bus during the current run, and a device arrived on the port since it
    // last left.
    bool m_leftDuringRun = false;
    bool m_arrivedAfterLeaving = false;

    // Written on the window thread; read under the lock elsewhere. Held, with its hub, until the
    // panel lets go of it: a hub that leaves and comes back is a new hub, not this one.
    std::shared_ptr<usb::Port> m_port;
    std::wstring m_hubName;
    int m_hubIndex = -1;
    // The bound hub's number, as the title shows it (kept for the hub's leaving).
    int m_hubNumber = 0;
    // The port the panel was bound to when its hub left the bus: the next Scan gives it back to
    // this panel when the hub is there again.
    std::optional<Binding> m_lostBinding;
    CPlayerProfile* m_profile = nullptr;
    std::vector<std::unique_ptr<COperation>> m_operations;
    std::size_t m_position = 0;
    COperation* m_current = nullptr;
    std::unique_ptr<COpMonitor> m_monitor;

    std::shared_ptr<Listener> m_listener;
    DeviceManager::ObserverHandle m_observer = nullptr;

    platform::UniqueHandle<> m_com;
};
