#pragma once
// The operations' test bench: the simulated USB world with the real device manager over it, a
// profile folder of the test's own, and a recording panel. The panel has real windows on a
// window thread of its own, so that results are sent and log lines posted across threads as in
// the tool; it forwards its port's device events to the current operation as a port panel does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/AppSettings.h"
#include "platform/desktop/Bstr.h"
#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/MemoryAppSettings.h"
#include "platform/desktop/WinThread.h"
#include "platform/desktop/Wnd.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Diagnostics.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/UniqueHandle.h"
#include "platform/kernel/Utf8.h"
#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/UsbWorld.h"
#include "testsupport/CurrentDirectory.h"
#include "testsupport/TempDir.h"
#include "tool/app/COpInfo.h"
#include "tool/app/COperation.h"
#include "tool/app/CPlayerProfile.h"
#include "tool/app/OperationPanel.h"
#include "tool/app/OstrelMessages.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/UsbHubMgr.h"
#include "tool/devices/api/UsbIds.h"

namespace optest {

using namespace std::chrono_literals;

// A device that only shows its ids and functions.
class PlainModel final : public sim::usb::UsbDeviceModel {
public:
    PlainModel(usbids::UsbId id, sim::usb::UsbFunctions functions) : m_id(id), m_functions(std::move(functions)) {}
    sim::usb::UsbIdentity identity() const override {
        sim::usb::UsbIdentity identity;
        identity.vendorId = m_id.vendorId;
        identity.productId = m_id.productId;
        identity.description = L"Plain device";
        return identity;
    }
    sim::usb::UsbFunctions functions() const override { return m_functions; }

private:
    usbids::UsbId m_id;
    sim::usb::UsbFunctions m_functions;
};

inline std::unique_ptr<sim::usb::UsbDeviceModel> romBulkModel(usbids::UsbId id = usbids::romBulk(8)) {
    sim::usb::UsbFunctions functions;
    functions.bulkPipes = true;
    return std::make_unique<PlainModel>(id, functions);
}

inline std::unique_ptr<sim::usb::UsbDeviceModel> hidModel(usbids::UsbId id) {
    sim::usb::UsbFunctions functions;
    functions.hid = sim::usb::HidFunction{id.vendorId, id.productId, 65, 1025};
    return std::make_unique<PlainModel>(id, functions);
}

inline std::unique_ptr<sim::usb::UsbDeviceModel> finishedModel() {
    return std::make_unique<sim::usb::FinishedDevice>(usbids::finished.vendorId, usbids::finished.productId);
}

inline std::unique_ptr<sim::usb::UsbDeviceModel> recoveryModel() { return std::make_unique<sim::usb::RecoverySink>(); }

// Waits (real time) until the predicate holds; false after the bound.
inline bool eventually(const std::function<bool()>& predicate, std::chrono::milliseconds bound = 20s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// One thread tells another that something happened; the other waits for it (at most the bound).
class Signal {
public:
    void raise() {
        std::lock_guard lock(m_mutex);
        m_raised = true;
        m_changed.notify_all();
    }
    bool await(std::chrono::milliseconds bound = 30s) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};

// True once the process no longer runs the thread with that id (false after the bound). A thread
// made by CreateThread is listed until after its handle was signalled, so once it is gone, anyone
// waiting on that handle sees the thread ended.
inline bool threadEnds(DWORD id, std::chrono::milliseconds bound = 30s) {
    return eventually(
        [id] {
            platform::UniqueHandle<> snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
            if (!snapshot) return false;
            THREADENTRY32 entry{};
            entry.dwSize = sizeof(entry);
            for (BOOL ok = Thread32First(snapshot.get(), &entry); ok; ok = Thread32Next(snapshot.get(), &entry)) {
                if (entry.th32ThreadID == id) return false;
            }
            return true;
        },
        bound);
}

// What an operation told its panel, kept in order.
class RecordingPanel final : public ostrel::OperationPanel {
public:
    struct Result {
        WPARAM event;
        LPARAM outcome;
        bool operator==(const Result&) const = default;
    };
    struct Progress {
        std::wstring text;  // "(none)" for no text
        int step;
        int subMaximum;
        int subPosition;
    };

    explicit RecordingPanel(int number = 0) : m_number(number), m_windows(*this) { m_windows.CreateThread(); }
    ~RecordingPanel() override { m_windows.EndThread(); }

    void UpdateProgress(const wchar_t* text, int step, int subMaximum, int subPosition) override {
        if (text && m_hold) m_hold(text);
        std::lock_guard lock(m_mutex);
        m_progress.push_back({text ? text : L"(none)", step, subMaximum, subPosition});
        m_main = std::max(0, m_main + step);
        if (text) m_status = text;
        m_changed.notify_all();
    }
    void AddRunTime(DWORD milliseconds) override {
        std::lock_guard lock(m_mutex);
        ++m_runTimes;
        (void)milliseconds;
    }
    std::wstring GetName() const override {
        return platform::kernel::formatW(L"Panel %c", static_cast<wchar_t>(L'A' + m_number));
    }
    int GetNumber() const override { return m_number; }
    HWND GetPanelWindow() const override { return m_windows.panel.GetSafeHwnd(); }
    HWND GetLogWindow() const override { return m_windows.log.GetSafeHwnd(); }

    // Runs on the operation's thread before each status text is taken, holding that thread (a
    // list worker between two commands) until it returns. Set before the operation starts.
    void holdOnText(std::function<void(const std::wstring&)> hold) { m_hold = std::move(hold); }

    std::vector<Result> results() {
        std::lock_guard lock(m_mutex);
        return m_results;
    }
    // Waits until `count` results arrived (at most the bound) and returns them all.
    std::vector<Result> awaitResults(std::size_t count, std::chrono::milliseconds bound = 30s) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, bound, [&] { return m_results.size() >= count; });
        return m_results;
    }
    std::vector<std::wstring> logs() {
        std::lock_guard lock(m_mutex);
        return m_logs;
    }
    // The first log line containing the text, waiting for it; empty when none came.
    std::wstring awaitLog(const std::wstring& part, std::chrono::milliseconds bound = 30s) {
        std::unique_lock lock(m_mutex);
        std::wstring found;
        m_changed.wait_for(lock, bound, [&] {
            for (const auto& line : m_logs) {
                if (line.find(part) != std::wstring::npos) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // How many log lines contain the text.
    std::size_t logsWith(const std::wstring& part) {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::count_if(m_logs.begin(), m_logs.end(), [&](const std::wstring& line) {
            return line.find(part) != std::wstring::npos;
        }));
    }
    std::vector<Progress> progress() {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }
    bool sawText(const std::wstring& text) {
        std::lock_guard lock(m_mutex);
        for (const auto& p : m_progress) {
            if (p.text == text) return true;
        }
        return false;
    }
    int mainPosition() {
        std::lock_guard lock(m_mutex);
        return m_main;
    }
    std::wstring status() {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    int runTimes() {
        std::lock_guard lock(m_mutex);
        return m_runTimes;
    }
    // Each log line once, numbered ones marked with "#".
    std::size_t numberedLogCount() {
        std::lock_guard lock(m_mutex);
        return m_numbered;
    }

private:
    class Sink final : public CWnd {
    public:
        explicit Sink(std::function<LRESULT(UINT, WPARAM, LPARAM)> handler) : m_handler(std::move(handler)) {}

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message >= WM_USER) return m_handler(message, wParam, lParam);
            return CWnd::WindowProc(message, wParam, lParam);
        }

    private:
        std::function<LRESULT(UINT, WPARAM, LPARAM)> m_handler;
    };

    class Windows final : public CWinThread {
    public:
        explicit Windows(RecordingPanel& owner)
            : panel([&owner](UINT m, WPARAM w, LPARAM l) { return owner.OnPanel(m, w, l); }),
              log([&owner](UINT m, WPARAM w, LPARAM l) { return owner.OnLog(m, w, l); }) {}
        ~Windows() override { EndThread(); }
        Sink panel;
        Sink log;

    protected:
        BOOL InitInstance() override { return panel.CreateEx() && log.CreateEx(); }
        int ExitInstance() override {
            // Lines still queued are freed with their messages.
            MSG message{};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            panel.DestroyWindow();
            log.DestroyWindow();
            return CWinThread::ExitInstance();
        }
    };

    LRESULT OnPanel(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == ostrel::WM_PORT_PANEL_EVENT) {
            std::lock_guard lock(m_mutex);
            m_results.push_back({wParam, lParam});
            m_changed.notify_all();
        }
        return 0;
    }
    LRESULT OnLog(UINT message, WPARAM, LPARAM lParam) {
        if (message == ostrel::WM_LOG_LINE || message == ostrel::WM_LOG_NUMBERED_LINE) {
            auto* text = reinterpret_cast<BSTR>(lParam);
            std::lock_guard lock(m_mutex);
            m_logs.push_back(text ? text : L"");
            if (message == ostrel::WM_LOG_NUMBERED_LINE) ++m_numbered;
            SysFreeString(text);
            m_changed.notify_all();
        }
        return 0;
    }

    const int m_number;
    std::function<void(const std::wstring&)> m_hold;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Result> m_results;
    std::vector<std::wstring> m_logs;
    std::vector<Progress> m_progress;
    std::wstring m_status;
    int m_main = 0;
    int m_runTimes = 0;
    std::size_t m_numbered = 0;
    Windows m_windows;
};

// Hands a port's device events to the current operation, as a port panel does.
class EventForwarder {
public:
    int operator()(const DeviceClass::NotifyStruct& record) {
        std::lock_guard lock(m_mutex);
        if (!m_operation) return 0;
        switch (record.event) {
        case DeviceManager::deviceArrival:
            m_operation->PostEvent(COperation::evDeviceArrival);
            ++m_arrivals;
            break;
        case DeviceManager::deviceRemoval: m_operation->PostEvent(COperation::evDeviceRemoval); break;
        case DeviceManager::volumeArrival: m_operation->PostEvent(COperation::evVolumeArrival); break;
        case DeviceManager::volumeRemoval: m_operation->PostEvent(COperation::evVolumeRemoval); break;
        default: break;
        }
        return 0;
    }
    void set(COperation* operation) {
        std::lock_guard lock(m_mutex);
        m_operation = operation;
    }
    // The device arrivals handed to the operation so far.
    std::size_t arrivals() const {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    mutable std::mutex m_mutex;
    COperation* m_operation = nullptr;
    std::size_t m_arrivals = 0;
};

// Deletes an operation only after its forwarder has let go of it: the manager's thread may be
// handing it an event at that moment.
struct ForwardedOperationDelete {
    EventForwarder* forwarder = nullptr;
    void operator()(COperation* operation) const {
        if (forwarder) forwarder->set(nullptr);
        delete operation;
    }
};
using OperationPtr = std::unique_ptr<COperation, ForwardedOperationDelete>;

// The world, the manager, a profile of the test's own.
class OperationFixture : public testing::Test {
protected:
    static constexpr int portNumber = 1;

    OperationFixture() {
        platform::kernel::setSleepScale(0.01);
        root = world->addController(4);
    }
    ~OperationFixture() override {
        if (manager) {
            for (auto handle : m_observers) manager->Unregister(handle);
            manager->Close();
        }
        platform::kernel::setSleepScale(1.0);
    }

    // Writes the profile "Test" with one operation of the type keyword, running the section, in
    // the folder "Op" whose ucl.xml is `ucl`.
    void writeProfile(const std::string& ucl, const std::string& keyword = "UTP_UPDATE",
                      const std::string& section = "Update") {
        const auto folder = m_dir.path() / "Profiles" / "Test";
        std::filesystem::create_directories(folder / "Op");
        std::ofstream(folder / "player.ini") << "[PROFILE]\r\nVERSION=2\r\nPLAYER=Test\r\n[OPERATIONS]\r\n"
                                             << keyword << "=Op,30,1\r\n[Op]\r\nUCL_INSTALL_SECTION=" << section
                                             << "\r\n";
        std::ofstream(folder / "Op" / "ucl.xml") << ucl;
    }
    void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(opFolder() / name, std::ios::binary) << bytes;
    }
    std::filesystem::path opFolder() const { return m_dir.path() / "Profiles" / "Test" / "Op"; }
    // A file of the operation folder as the tool's texts show it: the machine's own path.
    std::wstring shownInOpFolder(const std::string& name) const {
        return platform::kernel::fromUtf8((opFolder() / name).string());
    }
    std::string readFile(const std::string& name) const { return fileText(opFolder() / name); }
    // The tool's run folder: its current directory.
    std::filesystem::path runFolder() const { return m_dir.path() / "run"; }
    std::string readRunFile(const std::string& name) const { return fileText(runFolder() / name); }
    static std::string fileText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // `refused` (or refusedAtLoad): the profile's one operation is expected to fail its check at
    // load, so that no port would run it; the test builds the operation anyway to see what the
    // operation itself does with such a list (its files may go after the profile was loaded).
    void open(bool refused = false) {
        refused = refused || refusedAtLoad;
        world->settle(10s);
        manager = std::make_unique<DeviceManager>();
        ASSERT_EQ(manager->Open(), 0u);
        ASSERT_EQ(profile.Load(L"Test") < CPlayerProfile::statusError, !refused)
            << platform::kernel::toUtf8(profile.GetOperations().empty() ? profile.GetStatusText()
                                                                        : profile.GetOperations().front()->GetStatusText());
        ASSERT_FALSE(profile.GetOperations().empty());
    }

    // The clock moves only as the test moves it from now on, until the fixture's end.
    platform::kernel::ManualClockScope& useManualClock(std::uint64_t startMs) { return m_manualClock.emplace(startMs); }

    std::shared_ptr<usb::Port> port(int number = portNumber) {
        auto* hubs = static_cast<usb::HubMgr*>((*manager)[7]);
        const auto hub = hubs->FindHubByPath(usb::Hub::NormalizePath(world->hubPath(root)));
        return hub ? hub->GetPort(number) : nullptr;
    }

    // The operation of the profile's first description on the port, its thread started and its
    // device events forwarded.
    OperationPtr makeOperation(RecordingPanel& panel, int number = portNumber) {
        COpInfo* info = profile.GetOperations().front().get();
        auto operation = COperation::Create(info->GetType(), &panel, port(number), info);
        if (!operation || !operation->CreateThread()) return nullptr;
        auto forwarder = std::make_unique<EventForwarder>();
        forwarder->set(operation.get());
        DeviceManager::Observer observer;
        observer.notify = DeviceManager::NotifyFunctor(forwarder.get(), &EventForwarder::operator());
        observer.kind = 3;
        observer.hubName = usb::Hub::NormalizePath(world->hubPath(root));
        observer.hubIndex = number;
        m_observers.push_back(manager->AddObserver(observer));
        OperationPtr forwarded(operation.release(), ForwardedOperationDelete{forwarder.get()});
        m_forwarders.push_back(std::move(forwarder));
        return forwarded;
    }

    // The device arrivals handed to the test's operations so far (any thread, once they are made).
    std::size_t forwardedArrivals() const {
        std::size_t count = 0;
        for (const auto& forwarder : m_forwarders) count += forwarder->arrivals();
        return count;
    }

    // Set by useManualClock; the first member, so that it goes after every thread the fixture
    // and the test started: a thread that waited on the clock may still hold it until it ends.
    std::optional<platform::kernel::ManualClockScope> m_manualClock;
    std::shared_ptr<sim::usb::UsbWorld> world = std::make_shared<sim::usb::UsbWorld>(sim::usb::UsbTimings::fast());
    platform::desktop::DeviceBackendScope m_scope{world};
    sim::usb::HubId root = 0;
    testsupport::TempDir m_dir;
    testsupport::CurrentDirectoryScope m_runFolder{runFolder()};
    platform::files::ProgramFolderScope m_programFolder{m_dir.path()};
    platform::desktop::AppSettingsScope m_settings{std::make_unique<platform::desktop::MemoryAppSettings>()};
    CPlayerProfile profile;
    std::unique_ptr<DeviceManager> manager;
    // The test's profile is one the load refuses (see open).
    bool refusedAtLoad = false;

private:
    std::vector<std::unique_ptr<EventForwarder>> m_forwarders;
    std::vector<DeviceManager::ObserverHandle> m_observers;
};

// A ucl.xml with the chip's states named by the tool's id table.
inline std::string uclDocument(const std::string& lists, const std::string& extraStates = "") {
    auto hex = [](std::uint16_t value) { return platform::kernel::formatA("%04x", value); };
    return "<?xml version=\"1.0\"?>\n<UCL>\n<CFG>\n"
           "<STATE name=\"Recovery\" dev=\"REC\"/>\n<STATE name=\"BootStrap\" dev=\"ROM\"/>\n"
           "<STATE name=\"Updater\" dev=\"UPD\"/>\n<STATE name=\"Finished\" dev=\"DONE\"/>\n" +
           extraStates + "<DEV name=\"REC\" vid=\"" + hex(usbids::recovery.vendorId) + "\" pid=\"" +
           hex(usbids::recovery.productId) + "\"/>\n<DEV name=\"ROM\" vid=\"" + hex(usbids::romBulk(8).vendorId) +
           "\" pid=\"" + hex(usbids::romBulk(8).productId) + "\"/>\n<DEV name=\"UPD\" vid=\"" +
           hex(usbids::updater.vendorId) + "\" pid=\"" + hex(usbids::updater.productId) +
           "\"/>\n<DEV name=\"DONE\" vid=\"" + hex(usbids::finished.vendorId) + "\" pid=\"" +
           hex(usbids::finished.productId) + "\"/>\n</CFG>\n" + lists + "</UCL>\n";
}

// A small updater image with a device configuration table, as a ROM boots it.
inline std::string updaterImage() {
    const auto bytes = testimages::updaterLayout(testimages::DcdBuilder().write(0x020C4068, 0xFFFFFFFF).bytes()).bytes();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace optest
