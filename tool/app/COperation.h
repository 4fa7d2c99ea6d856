#pragma once
// One configured operation of the current profile, running against one USB port: a thread with a
// message queue of its own. The panel that owns it drives it with events (thread messages: start,
// stop, device and volume arrival and removal, kill); the operation answers on its panel with
// status texts, progress and one result per run, and writes log lines to the main window.
//
// Ownership: the panel creates the object, starts its thread (CreateThread) and ends it with
// Kill, which joins the thread; nothing deletes itself. The most derived class calls Kill in its
// destructor, so that its thread never runs on a half-destroyed object.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/WinThread.h"
#include "tool/app/OperationPanel.h"
#include "tool/app/WriteCheck.h"
#include "tool/devices/Device.h"

class COpInfo;
class CPlayerProfile;

namespace usb {
class Port;
}

class COperation : public CWinThread {
public:
    // Operation events (wParam of WM_OPERATION_EVENT; every sender passes 0 as parameter).
    enum Event {
        evStart = 0,
        evStop = 1,
        evDeviceArrival = 2,
        evDeviceRemoval = 3,
        evVolumeArrival = 4,
        evVolumeRemoval = 5,
        evThreadComplete = 6,
        evKill = 8,
    };

    // The operation for a runnable description type (4 and 5), or null.
    static std::unique_ptr<COperation> Create(int type, ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port,
                                              COpInfo* info);
    // The event's name in log lines ("UnknownEvent" for codes without one).
    static const wchar_t* EventName(int event);

    COperation(ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port, COpInfo* info);
    // Kills the thread if it still runs.
    ~COperation() override;

    // Posts the event to the operation's thread; false when the thread does not run.
    BOOL PostEvent(int event) const;
    // Ends the operation: "Kill", then waits for the thread while serving the messages sent to
    // the caller (an operation may be blocked sending to its panel). Safe to call again.
    void Kill();

    int GetProgressTotal() const { return m_progressTotal; }
    std::wstring GetStatusText() const { return m_statusText; }
    bool IsActive() const { return m_active; }
    // A list worker of this operation still runs (and may still log); any thread.
    virtual bool IsWorking() const { return false; }
    // The last stop this operation reported cut a run of its list short (its chip's run did not
    // end by itself). Read by the panel while it takes that report.
    virtual bool StopCutARun() const { return false; }
    // The last failure this operation reported came because its chip left the bus during the
    // run. Read by the panel while it takes that report.
    virtual bool FailedAsItsChipLeft() const { return false; }
    // The operation has a command list for the device now on its port (it knows the device's
    // ids or its kind); one that runs nothing knows none. Any thread; no device is asked.
    virtual bool KnowsPortDevice() const { return false; }
    // The operation's list starts from the chip on its port as an earlier operation of the same
    // run left it when that one served it (a finished device, a ROM running the kernel it was
    // loaded with). Any thread; no device is asked.
    virtual bool GoesOnFromServedChip() const { return false; }
    // The files a run writes back from the chip (its read-backs) with their sizes, which must be
    // writable and fit on the disk before the run touches the chip. Any thread.
    virtual std::vector<ostrel::ReadBack> ReadBacks() const { return {}; }
    // The description's time-out in seconds, or 0 when below 2; no timer is armed from it.
    int GetTimeout() const { return m_timeout; }
    COpInfo* GetOpInfo() const { return m_pOpInfo; }
    CPlayerProfile* GetProfile() const { return m_pProfile; }
    const std::shared_ptr<usb::Port>& GetPort() const { return m_pPort; }

protected:
    // Thread messages: WM_OPERATION_EVENT goes to OnOperationEvent; the others to
    // OnOtherThreadMessage.
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void OnOperationEvent(WPARAM event, LPARAM parameter);
    virtual void OnOtherThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Panel calls. UpdateProgress with a null panel does nothing.
    void UpdateProgress(const wchar_t* text, int step, int subMaximum = 0, int subPosition = 0);
    // Sets the position and returns the difference to the old one, the step for UpdateProgress.
    int SetProgress(int position);
    LRESULT SendPanelEvent(WPARAM event, LPARAM parameter);
    void PostLog(const std::wstring& text, bool numbered);
    std::wstring PanelName() const;
    // The panel's number, from 0 (0 without a panel).
    int PanelIndex() const { return m_pPanel ? m_pPanel->GetNumber() : 0; }
    // The functor long device commands report their progress to; it drives the secondary bar.
    Device::NotifyFunctor ProgressFunctor();

    ostrel::OperationPanel* const m_pPanel;
    // Held for the operation's life: the port (and its hub) stays whatever the hub does meanwhile.
    const std::shared_ptr<usb::Port> m_pPort;
    COpInfo* const m_pOpInfo;
    CPlayerProfile* const m_pProfile;
    int m_progressTotal = 0;
    std::atomic<int> m_progressPos{0};
    int m_timeout = 0;
    std::wstring m_statusText;
    std::atomic<bool> m_active{false};

private:
    void OnDeviceProgress(const Device::NotifyStruct& record);
};
