#pragma once
// What the two update operations share: the command list of their folder's "ucl.xml" and the
// USB identities of the device in each state, the device state of the port, the event rules
// common to both (kill, stop, invalid events), the one worker thread per run of the list, and
// the result report.
//
// A run lasts, for the operation's thread, from the start of its worker until that thread has
// handled the worker's last word, its end message: events queue behind that message, so whatever
// came before it, however late it is handled, is seen while the run is open. No second worker
// starts before: a "Start" in between is carried out once the run has ended. A device event starts
// the list only when it is a device's arrival while no run is open, or after the open run told its
// result (the list then runs once that run has ended); an arrival before that result, the chip the
// run itself followed through its restarts, starts nothing.
//
// Stopping: a stop reported while the list runs is the run's last report; the list's own result
// is dropped. "Kill" ends a running list at its next command boundary (waits are woken), joins the
// worker and then ends the thread.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/kernel/UniqueHandle.h"
#include "tool/app/CListFileCheck.h"
#include "tool/app/COperation.h"
#include "tool/app/UCL.h"

class KtRomDevice;

class CUpdateOperation : public COperation {
public:
    // Operation states both kinds use.
    static constexpr int opInvalid = 0;
    static constexpr int opWaitingForDevice = 1;
    // The device state of a device the list does not describe.
    static constexpr int stateUnrecognised = 9;
    // Main-bar steps: back to 0, and the mark of a device that already carries its firmware.
    static constexpr int progressReset = -32768;
    static constexpr int progressFinished = 10000;
    // Results of the operations model.
    static constexpr int errorInvalidEvent = 87;
    static constexpr int errorStopped = 1067;
    static constexpr int errorNoDevice = 6;
    static constexpr int errorCannotOpen = 110;
    static constexpr int errorBadPath = 161;
    // A device found in a state the list cannot use.
    static constexpr int errorWrongDevice = -65534;
    // Device-class indexes of the port's device.
    static constexpr int classHid = 3;
    static constexpr int classRomHid = 4;
    static constexpr int classRomBulk = 5;

    int GetOpState() const { return m_opState; }
    int GetDevState() const { return m_devState; }
    bool HasList() const { return m_pList.has_value(); }
    bool IsWorking() const override { return m_working; }
    bool StopCutARun() const override { return m_stopReported; }
    bool FailedAsItsChipLeft() const override;
    // The state of the port's device as this operation recognises it (any thread).
    virtual int GetDeviceState() = 0;

protected:
    // `unitsPerCommand`: the progress units of one command. `completeState`: the state of a
    // finished or stopped operation. `fileUses`: what the kind's commands do with their files.
    CUpdateOperation(ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port, COpInfo* info,
                     int unitsPerCommand, int completeState,
                     const CListFileCheck::TypeUse* fileUses);
    ~CUpdateOperation() override;

    BOOL InitInstance() override;
    void OnOperationEvent(WPARAM event, LPARAM parameter) override;
    void OnOtherThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The subclass's rules.
    virtual void OnStart() = 0;
    virtual bool IsDeviceEvent(int event) const = 0;
    virtual void OnDeviceEvent(int event) = 0;
    // On the worker; the list's result.
    virtual int RunList() = 0;
    // One command of the list, on the worker.
    virtual int RunCommand(const UCL::Command& command) = 0;
    // The message of a failure reported with a text; `cause` is what the message ends with, the
    // words for the failure's cause.
    virtual std::wstring FailureMessage(int error, const std::wstring& text, const std::wstring& cause) const {
        return text;
    }
    // After a failure was reported.
    virtual void AfterFailureReport() {}
    // A stop came while the list runs (on the operation's thread): true when the list cannot cut
    // its step under way short and reports the stop itself once that step has ended (the panel
    // is told so meanwhile); false to report the stop now.
    virtual bool StopAfterTheStepUnderWay() { return false; }

    // True when a DEV for the state exists and its "Vid_%s&Pid_%s" occurs in the port's USB
    // instance text (both upper-cased).
    bool StateMatches(int state) const;
    // Starts the list worker; nothing while a run is open.
    void StartList();
    // A Start on a port without a device or with one no list knows: says so and returns true;
    // false for every other state, which the operation itself handles.
    bool StartWithoutUsableDevice();
    // No list of this operation serves the port's device: the panel hears it, and the run ends
    // there (counted failed when stopped).
    void RefuseUnrecognised();
    // A run has begun whose end this thread has not handled yet (its worker may have ended).
    bool RunOpen() const { return static_cast<bool>(m_listThread); }
    // The list starts from a device in this state.
    virtual bool ListStartsFrom(int state) const = 0;
    // For a device event in a state the list starts from: a device's arrival starts the list when
    // no run is open, or once the open run has ended when that run told its result before the
    // arrival came; otherwise the arrival is the open run's own.
    void StartOnArrival(int event);
    // Reports a result to the panel. `text` null: the message is the updater error text. The
    // message ends with `cause`, the words for the failure's cause (the list worker's), or the
    // system's text for the error when there are none.
    void ReportResult(int error, const wchar_t* text, int newState, const std::wstring& cause = {});
    // Runs a command of the list (an escaping exception counts as 1067) and keeps, when it fails,
    // the first system error the device layer met on the way: the failure's cause.
    int RunListCommand(const UCL::Command& command);
    // Before the first command of a run: the first command whose file is missing, unreadable,
    // empty where it is sent, or outside the folder (its error becomes the run's cause).
    std::optional<CListFileCheck::Problem> CheckListFiles();
    // The words for the cause of the run's failure with `result` (on the worker): what the failed
    // command or the file check said, else the system's text for the first error met on the way
    // or for the result, else the result itself, so that no failure ends without its cause.
    std::wstring RunFailureWords(int result) const;
    // A run whose chip left the bus ends with that (1167), whatever the command that met it made
    // of it (a refused load, a device not there); any other result stands.
    int ResultOfTheRun(int result) const;
    // The command's own words for the cause where it gave some; else the system's text for the
    // result itself, so that the number shown and its text agree, followed by the cause's text
    // where the cause is another error than the result.
    std::wstring NumberedFailureWords(int result) const;
    // The list starts from the chip's recovery or ROM mode only; a chip found in another state
    // (an updater or a RAM kernel a run left it in) would keep the panel waiting for nothing. The
    // run fails with what the user must do; the chip's next arrival starts the list again.
    void RefuseStart(const std::wstring& detail = {});
    // A chip that is not in its ROM, in words an operator acts on.
    static std::wstring ChipNotInItsRomWords(int state);
    // The words for a cause: the file check's or the command's own where they gave some, else
    // the system's.
    std::wstring CauseText(DWORD cause) const;
    // The failing command's own words for its cause (on the worker), where the system has none.
    void SayWhy(std::wstring words) { m_failureText = std::move(words); }
    // The failed command said why (SayWhy, or its file check).
    bool FailureTextGiven() const { return !m_failureText.empty(); }
    // What a wait found instead of the state it waited for.
    static std::wstring WrongStateWords(int awaited, int found);
    // A result of the device's own, told by its number.
    static std::wstring DeviceResultWords(int result);
    // A boot image the chip did not take: one log line with the cause the run's failure will
    // report (the first error met on the way), not the command's bare result.
    void LogBootLoadFailure(const std::wstring& file, int result);
    // Waits for the device-changed event for that many seconds: true when woken (by the event,
    // a message or a kill), false at the time-out.
    bool WaitForDeviceChange(int seconds);
    // Waits (the tool's sleeps, scaled); false when the operation is being killed.
    bool Pause(DWORD milliseconds);
    // The same, ended early once the event thread has handled a device event.
    bool PauseUntilDeviceChange(DWORD milliseconds);
    bool Killed() const { return m_killed; }
    // A stop came for the current run: reported, or to be reported by the list once its step
    // under way has ended.
    bool StopReported() const { return m_stopReported; }
    // The current run has told the panel its result.
    bool RunReported() const { return m_runReported; }
    // A Start waits for its device: no list runs or waits and the run has told nothing yet.
    bool AwaitingDeviceForStart() const {
        return !m_waiting && m_listRunning == 0 && !RunOpen() && m_opState == opWaitingForDevice && !RunReported();
    }
    // The list must end at its next command boundary: stopped, complete or killed.
    bool Stopping() const { return m_opState == m_completeState || m_stopReported || m_killed; }
    // The event thread saw the device leave the port and come back since ClearReturn (which the
    // list worker calls).
    void ClearReturn() { m_returned = false; }
    bool TakeReturn() { return m_returned.exchange(false); }
    // How often a waiting command looks at the device state.
    static constexpr DWORD pollMs = 1000;
    // Milliseconds scaled like the tool's sleeps (at least 1).
    static DWORD Scaled(DWORD milliseconds);
    // A command's "file" names a file inside the operation folder (or none, or the command uses
    // no file).
    bool FileStaysInside(const UCL::Command& command) const;
    // The folder path + "\" + name, or + "//" + name.
    std::wstring FilePath(const std::wstring& name) const;
    std::wstring DoubleSlashPath(const std::wstring& name) const;

    // Commands of a chip's ROM boot loader on the port's device, over its bulk pipes
    // (KtRomDevice) or HID reports (KtHidDevice): 6 without such a device. Loads drive the
    // secondary bar only. A command holds the device it talks to until it returns: the chip may
    // leave and come back under a new object meanwhile, and the old one goes only once let go.
    std::shared_ptr<Device> PortDevice() const;
    std::shared_ptr<KtRomDevice> PortRomDevice() const;
    // 6, the result of a command without the device it needs; its cause is that the chip left
    // when the port shows none.
    int NoDevice() const;
    int RomInitMemory(const UCL::Command& command);
    int RomLoadFirmware(const UCL::Command& command);
    int RomDownloadImage(const UCL::Command& command);
    int RomJump();

    // Held by the worker while it talks to the device, so that a state query of the event
    // thread never cuts into a transfer.
    std::mutex m_deviceLock;

    std::atomic<int> m_opState{opWaitingForDevice};
    std::atomic<bool> m_waiting{false};
    std::atomic<DWORD> m_startTick{0};
    std::unique_ptr<UCL> m_ucl;
    std::optional<UCL::List> m_pList;
    std::atomic<int> m_prevDevState{UCL::stateDisconnected};
    std::atomic<int> m_devState{UCL::stateDisconnected};
    std::atomic<int> m_awaitedState{UCL::stateUnknown};
    std::map<int, std::optional<UCL::Dev>> m_stateDevices;
    platform::UniqueHandle<> m_hDeviceChanged;
    std::atomic<int> m_listRunning{0};
    const int m_completeState;
    const CListFileCheck m_files;

private:
    // From the worker, its last word. From whichever thread tells the panel a run's result, that
    // the run (wParam: its number) told it.
    static constexpr UINT WM_LIST_ENDED = WM_USER + 0x110;
    static constexpr UINT WM_RUN_TOLD = WM_USER + 0x111;
    static DWORD ListMain(LPVOID self);
    void JoinWorker();
    void HandleEvent(int event);
    // Sends the run's one result to the panel.
    void TellResult(LPARAM outcome);
    // Once a run has ended: what came for a new run while it was open.
    void StartAfterTheRun();

    platform::UniqueHandle<> m_listThread;
    DWORD m_listThreadId = 0;
    platform::UniqueHandle<> m_hKill;
    bool m_pendingStart = false;
    // A device arrived where the list starts after the open run had told its result.
    bool m_pendingArrival = false;
    // The number of the latest run; set before its worker starts.
    std::atomic<unsigned> m_run{0};
    // This thread has heard, in the order of its events, that the open run told its result.
    bool m_resultHeard = false;
    std::atomic<bool> m_killed{false};
    std::atomic<bool> m_stopReported{false};
    std::atomic<bool> m_returned{false};
    DWORD m_failureCause = 0;
    // The file check's or the failed command's words for the cause, for the run it failed.
    std::wstring m_failureText;
    // From the start of a worker until it has said its last word.
    std::atomic<bool> m_working{false};
    // The current run has sent its one result to the panel (until the next Start).
    std::atomic<bool> m_runReported{false};
};
