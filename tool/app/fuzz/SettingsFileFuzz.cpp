// Starts the tool on a settings file made from the input, as the program does, over a simulated
// USB world: start-up (the device manager, the configuration sheet with its profiles, the main
// frame with its panels), showing the window, the configuration sheet with every page opened and
// confirmed, and closing the window (a scan is left out: it binds what it finds, whatever the
// settings held). Whatever the file holds, start-up succeeds, nothing escapes, and the settings
// keep no panel bound to a port the world has not.
//
// The input is a list of lines, each a setting: the line's first byte chooses the section and
// value the tool reads (or a line of its own, written as it is), the rest of the line is the
// value. They are written into settings that bind panels to the world's ports, so that the
// fuzzer changes working settings rather than having to guess a hub's path.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/AnsiText.h"
#include "platform/desktop/AppSettings.h"
#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/FileAppSettings.h"
#include "platform/desktop/IniDocument.h"
#include "platform/desktop/MessageBox.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UsbWorld.h"
#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/CMainFrame.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"
#include "tool/app/ViewHost.h"
#include "tool/app/fuzz/SettingsRead.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/UsbHubMgr.h"

namespace {

namespace fs = std::filesystem;

// The configuration sheet as a user who opens every page and presses OK.
class EveryPage : public ostrel::ViewHost {
public:
    int ShowSheetModal(CConfigMgrSheet& sheet) override {
        for (int page = 0; page < CConfigMgrSheet::pageCount; ++page) sheet.ActivatePage(page);
        return IDOK;
    }
};

class Setup {
public:
    Setup() {
        fs::create_directories(m_folder);
        fs::copy(OSTREL_SAMPLE_PROFILES, m_folder / "Profiles", fs::copy_options::recursive);
        platform::files::installFileLayer();
        platform::files::setProgramFolder(m_folder);
        // Two hubs, the second on the first's port 4, chips on some ports.
        m_world = std::make_shared<sim::usb::UsbWorld>(sim::usb::UsbTimings::bench());
        const sim::usb::HubId root = m_world->addController(4);
        const sim::usb::HubId external = m_world->addHub(root, 4, 3);
        m_world->plug(root, 1, std::make_unique<sim::usb::RomBulkModel>());
        m_world->plug(root, 2, std::make_unique<sim::usb::RomBulkModel>());
        m_world->plug(external, 3, std::make_unique<sim::usb::RomBulkModel>());
        m_world->settle(std::chrono::seconds(10));
        platform::desktop::setDeviceBackend(m_world);
        ostrel::installViewHost(std::make_unique<EveryPage>());
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &CWnd::AfxWndProc;
        windowClass.lpszClassName = L"CQsOstrelAppClass";
        RegisterClassW(&windowClass);
        m_bindings = bindings({usb::Hub::NormalizePath(m_world->hubPath(root)),
                               usb::Hub::NormalizePath(m_world->hubPath(external))});
    }

    ~Setup() {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    const fs::path& folder() const { return m_folder; }
    const fs::path& settingsFile() const { return m_settingsFile; }
    const std::string& bindingsText() const { return m_bindings; }

private:
    // The sample profile; panels A and B on the root hub's chips, C on its port that holds the
    // external hub, D on the external hub's chip. Few, since every setting read or written goes
    // through the whole file.
    static std::string bindings(const std::vector<std::wstring>& hubs) {
        std::string text = "[Player Profile]\r\nPlayer Description=SimUpdate\r\n";
        const struct {
            char panel;
            std::size_t hub;
            int port;
        } bound[] = {{'A', 0, 1}, {'B', 0, 2}, {'C', 0, 4}, {'D', 1, 3}};
        for (const auto& b : bound) {
            text += std::string("[Panel ") + b.panel + "]\r\nHub Name=" + platform::kernel::toUtf8(hubs[b.hub]) +
                    "\r\nHub Index=" + std::to_string(b.port) + "\r\n";
        }
        return text;
    }

    fs::path m_folder = fs::temp_directory_path() / ("ostrel-settings-fuzz-" + std::to_string(::getpid()));
    fs::path m_settingsFile = m_folder / "Ostrel.ini";
    std::shared_ptr<sim::usb::UsbWorld> m_world;
    std::string m_bindings;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

// The settings file's text: the input's own lines first, then the bindings with the input's
// settings written into them (a section given again further down would not be read).
std::string settingsText(const std::uint8_t* data, std::size_t size) {
    using platform::desktop::ansiToWide;
    static const std::vector<settingsfuzz::Setting> settings = settingsfuzz::settingsRead();
    std::string lines;
    platform::desktop::IniDocument document(ansiToWide(setup().bindingsText()));
    const char* at = reinterpret_cast<const char*>(data);
    const char* const end = at + size;
    while (at < end) {
        const char* lineEnd = std::find(at, end, '\n');
        if (lineEnd > at) {
            const std::size_t choice = static_cast<unsigned char>(*at) % (settings.size() + 1);
            const std::string value(at + 1, lineEnd);
            if (choice == settings.size()) {
                lines += value + "\r\n";
            } else {
                document.setValue(ansiToWide(settings[choice].section), ansiToWide(settings[choice].entry),
                                  ansiToWide(value));
            }
        }
        at = lineEnd == end ? end : lineEnd + 1;
    }
    return lines + platform::desktop::wideToAnsi(document.text());
}

void pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// The settings keep no panel's binding to a port the world has not.
bool bindingsAreReal(const CMainFrame& frame) {
    auto& settings = platform::desktop::appSettings();
    for (const auto& panel : frame.Panels()) {
        const auto index = static_cast<int>(settings.getInt(panel->GetName(), L"Hub Index", -1));
        if (index == -1) continue;
        usb::HubMgr* hubs = usb::HubMgr::Instance();
        const auto hub = hubs ? hubs->FindHubByPath(settings.getString(panel->GetName(), L"Hub Name", L"")) : nullptr;
        if (!hub || !hub->FindPort(index)) return false;
    }
    return true;
}

// The tool writes its event log into the current directory: for a run, that is the tool's own
// folder, not the fuzzer's.
class RunFolderScope {
public:
    explicit RunFolderScope(const fs::path& folder) : m_previous(fs::current_path()) { fs::current_path(folder); }
    ~RunFolderScope() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

}  // namespace

// A crash found while a run is in the tool's folder is written where the fuzzer was started, as
// for every other target: unless told otherwise, the artifacts' prefix is that folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> arguments(*argv, *argv + *argc);
    static std::vector<char*> pointers;
    const bool given = std::any_of(arguments.begin(), arguments.end(),
                                   [](const std::string& a) { return a.rfind("-artifact_prefix=", 0) == 0; });
    if (!given) arguments.insert(arguments.begin() + 1, "-artifact_prefix=" + fs::current_path().string() + "/");
    for (auto& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = pointers.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = settingsText(data, size);
    const fs::path& file = setup().settingsFile();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    platform::desktop::installAppSettings(std::make_unique<platform::desktop::FileAppSettings>(file));
    ostrel::StandardOutputCapture quiet;
    const RunFolderScope runFolder(setup().folder());
    // The application's start-up, from its device manager on; a manager of its own each time, as
    // the application's is opened once per process.
    DeviceManager devices;
    devices.Open();
    {
        CConfigMgrSheet sheet(L"Ostrel - Configuration", 0);
        sheet.LoadProfiles();
        CMainFrame frame;
        if (!frame.LoadFrame(&sheet, L"", nullptr, nullptr)) std::abort();
        frame.ActivateFrame(CMainFrame::swHide);
        if (!bindingsAreReal(frame)) std::abort();
        CMainFrame::SetWindowVisible(true);
        frame.ActivateFrame(CMainFrame::swShow);
        frame.OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
        pump();
        if (!bindingsAreReal(frame)) std::abort();
        CMainFrame::SetWindowVisible(false);
        frame.SendMessage(WM_CLOSE);
        pump();
    }
    return 0;
}
