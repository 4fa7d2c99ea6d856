#pragma once
// The tool's one owner of device knowledge: a thread that owns the nine device classes, receives
// the system's device-change broadcasts through a hidden window on its own thread, turns each
// into an update of the matching class and hands the outcome to registered listeners (port panels
// and the USB-port page), always on its own thread, one event at a time.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/DeviceNotifications.h"
#include "platform/desktop/RunningObjects.h"
#include "platform/desktop/WinThread.h"
#include "platform/desktop/Wnd.h"
#include "platform/kernel/UniqueHandle.h"
#include "tool/devices/DeviceClass.h"
#include "tool/devices/LokiFunctor.h"
#include "tool/devices/UsbHubMgr.h"

class DeviceManager : public CWinThread, public DeviceDirectory {
public:
    using NotifyFunctor = Loki::Functor<int, LOKI_TYPELIST_1(const DeviceClass::NotifyStruct&)>;

    struct Observer {
        NotifyFunctor notify;
        int kind = 0;
        int type = -1;
        Device* device = nullptr;
        std::wstring hubName;
        int hubIndex = 0;
    };
    using ObserverHandle = const Observer*;

    // Thread message of the broadcasts: wParam the event, lParam a system string with the name.
    static constexpr UINT WM_MSG_DEVICE_EVENT = 0x424;
    enum Event { quit = 101, hubArrival, hubRemoval, deviceArrival, deviceRemoval, volumeArrival, volumeRemoval };
    // Ours, never passed to listeners: a class driver's interface (bulk pipes, HID) showed up, so
    // a USB device that no class took yet may be taken now.
    static constexpr int driverArrival = 108;

    // The one manager of the process, built on first use.
    static DeviceManager& Instance();

    // Builds the nine classes (tests may build their own manager; one runs at a time).
    DeviceManager();
    ~DeviceManager() override;

    // Starts the thread; returns once the classes hold their first device lists. 0 or the
    // system's error.
    DWORD Open();
    // Stops the thread and waits for it.
    void Close();

    DeviceClass* operator[](int type);

    ObserverHandle Register(const NotifyFunctor& notify, int kind, std::intptr_t value);
    ObserverHandle AddObserver(const Observer& observer);
    bool Unregister(ObserverHandle handle);

    // "Type:Msc,Vid:0x1234,Pid:0x5678,TimeOut:10": the first device of that class with that id,
    // waiting up to the time-out (seconds) for one to arrive; null when none.
    std::shared_ptr<Device> FindDevice(const std::wstring& parameters);

    void RefreshAll();
    void ClearAllUsbIds();
    void AddUsbIdToAll(std::uint16_t vendorId, std::uint16_t productId);
    void AddUsbIdTextToAll(const std::wstring& vendorId, const std::wstring& productId);
    void SetRecoveryFilters(const std::wstring& vendorId, const std::wstring& productId);

    // AutoPlay rejection: the shell asks the object registered in the running object table
    // whether to run AutoPlay for a drive; it declines for the drives of the list.
    HRESULT RegisterAutoPlayRejection(bool enable, const wchar_t* drives);
    int UnregisterAutoPlayRejection();

    class CQueryCancelAutoplay : public IQueryCancelAutoPlay {
    public:
        explicit CQueryCancelAutoplay(std::wstring drives) : m_drives(std::move(drives)) {}
        HRESULT QueryInterface(const GUID& iid, void** object) override;
        ULONG AddRef() override;
        ULONG Release() override;
        HRESULT AllowAutoPlay(LPCWSTR path, DWORD contentType, LPCWSTR label, DWORD serialNumber) override;

    private:
        virtual ~CQueryCancelAutoplay() = default;
        std::atomic<ULONG> m_count{1};
        std::wstring m_drives;
    };

    // DeviceDirectory.
    DeviceList AllDevices() override;
    DeviceClass* ClassOfType(int type) override;

protected:
    BOOL InitInstance() override;
    int ExitInstance() override;
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    class DevChangeWnd : public CWnd {
    public:
        explicit DevChangeWnd(DeviceManager& manager) : m_manager(manager) {}

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    private:
        BOOL OnDeviceChange(UINT eventType, DWORD_PTR data);
        DeviceManager& m_manager;
    };

    void OnMsgDeviceEvent(int event, const std::wstring& name);
    // Destroys the classes, holders first: the hubs' ports hold devices of the other classes, and
    // volumes hold disks.
    void DestroyClasses();
    // A USB device arrival: a device some class already holds is no news; one that no class
    // takes yet stays unclaimed, is offered again after the retry delay and whenever a class
    // driver's interface arrives, until a class takes it or it leaves.
    void OnDeviceArrival(const std::wstring& name);
    void OnDriverArrival(const std::wstring& interfacePath);
    void OnRetryTimer(UINT_PTR id);
    // Offers the name to the classes in type order (not disk, not volume); notifies the first
    // record with a device. True when a class took it.
    bool Offer(const std::wstring& name);
    bool Claimed(const std::wstring& name);
    void ForgetUnclaimed(const std::wstring& name);
    // The USB devices present that no class took at the first enumeration.
    void CollectUnclaimed();
    void Notify(DeviceClass::NotifyStruct& record);
    bool Wants(const Observer& observer, const DeviceClass::NotifyStruct& record);

    DevChangeWnd m_window{*this};
    std::mutex m_arrivalMutex;
    HANDLE m_arrivalEvent = nullptr;
    std::map<int, std::unique_ptr<DeviceClass>> m_classes;
    std::mutex m_observerMutex;
    std::map<const Observer*, std::shared_ptr<Observer>> m_observers;
    HDEVNOTIFY m_usbNotification = nullptr;
    HDEVNOTIFY m_hubNotification = nullptr;
    std::vector<HDEVNOTIFY> m_driverNotifications;
    // Manager thread only.
    std::vector<std::wstring> m_unclaimed;
    std::map<UINT_PTR, std::wstring> m_retries;
    UINT_PTR m_nextRetryTimer = 1;
    std::wstring m_autoPlayDrives = L"DEFGHIJKLMNOPQRSTUVWXYZ";
    DWORD m_rotCookie = 0;
    bool m_autoPlayRegistered = false;
};
