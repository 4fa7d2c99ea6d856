// The meter program's entry: the main thread is "Brain". It starts the "Timing" monitor, builds
// Brain (which builds every manager and starts their threads), and runs Brain's loop until the
// instrument is switched off or the program is asked to stop.

#include <atomic>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/BoardState.h"
#include "meter/app/BacklightBrightness.h"
#include "meter/app/Brain.h"
#include "meter/app/KeyScript.h"
#include "meter/app/ProgramOptions.h"
#include "meter/app/StopSignals.h"
#include "meter/core/FatalPolicy.h"
#include "meter/core/Instance.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/core/ThreadEnvelope.h"
#include "meter/core/TimingMonitor.h"
#include "meter/head/AM_Upgrade.h"
#include "meter/resources/ProgramResources.h"
#include "sim/head/HeadSimulator.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/UniqueHandle.h"
#include "platform/user/ScreenSnapshots.h"
#include "platform/user/SdlDisplay.h"

namespace {

int meterMain(HANDLE stopEvent, const std::function<void()>& beforeShutDown) {
    TimingThread timing;
    setInstanceHandle(GetModuleHandleW(nullptr));
    StringManager::init(instance());
    NKDbgPrintfW(L"Interface language '%s'\r\n",
                 StringManager::languageName(StringManager::selectedLanguage()).c_str());
    Brain brain;
    brain.run(stopEvent);
    // While the display still shows what the user saw last.
    beforeShutDown();
    return 0;
}

// Applies the simulator options; prints what it does not know.
bool configureHead(sim::head::HeadSimulator& head, const ProgramOptions& options) {
    if (!head.selectProfile(options.headProfile)) {
        std::fprintf(stderr, "veltrix: unknown head profile '%s'\n", options.headProfile.c_str());
        return false;
    }
    if (!options.headValues.empty() && !head.setValueSequence(options.headValues)) {
        std::fprintf(stderr, "veltrix: bad head value sequence '%s'\n", options.headValues.c_str());
        return false;
    }
    for (const auto& fault : options.headFaults) {
        if (!head.injectFault(fault)) {
            std::fprintf(stderr, "veltrix: unknown head fault '%s'\n", fault.c_str());
            return false;
        }
    }
    if (options.headVersion) {
        head.setFirmwareVersion(*options.headVersion);
    }
    // A real image carries the version the head runs once it is loaded.
    std::optional<AM_Upgrade::ImageFile> image = AM_Upgrade::findImage();
    if (options.headUpgradeVersion) {
        head.setUpgradeVersion(*options.headUpgradeVersion);
    } else if (image) {
        head.setUpgradeVersion(image->version);
    }
    return true;
}

// A device folder of the system ("\\windows", a removable disk) lives in the run folder.
void mountRunFolder(const std::filesystem::path& runDir, const wchar_t* name, const char* folder) {
    const std::filesystem::path host = runDir / folder;
    std::filesystem::create_directories(host);
    platform::files::mount(name, host);
}

// The inserted removable disks are folders of the run folder; a disk that is not inserted has no
// mount, so nothing is ever created for it.
void mountDisks(const std::filesystem::path& runDir, int count) {
    const struct {
        const wchar_t* name;
        const char* folder;
    } disks[] = {{L"\\Removable Disk", "Removable Disk"}, {L"\\Removable Disk2", "Removable Disk2"}};
    for (int i = 0; i < count; ++i) {
        mountRunFolder(runDir, disks[i].name, disks[i].folder);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string message;
    auto options = ProgramOptions::parse(std::vector<std::string>(argv + 1, argv + argc), message);
    if (!options) {
        std::fputs(message.c_str(), message.rfind("usage", 0) == 0 ? stdout : stderr);
        return message.rfind("usage", 0) == 0 ? 0 : 2;
    }

    platform::UniqueHandle<> stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> exitStatus{0};
    // The first signal asks for an orderly stop; a second one ends a program that cannot stop
    // (a thread halted on the crash screen never leaves it).
    std::atomic<int> stopSignalCount{0};
    StopSignals stopSignals([&] {
        if (stopSignalCount++ > 0) {
            std::_Exit(130);
        }
        SetEvent(stopEvent.get());
    });

    setFatalPolicy(FatalPolicy::halt);
    installCrashHandlers();

    board::BoardState board(options->runDir);
    board.onPowerRequest([&](board::PowerRequest request) {
        exitStatus = request == board::PowerRequest::shutDown ? board::exitStatusShutDown
                                                              : board::exitStatusReset;
        SetEvent(stopEvent.get());
    });
    if (options->battery) {
        board.setBattery(options->battery->value, options->battery->supply,
                         options->battery->charging);
    }
    mountDisks(options->runDir, options->disks);
    // The head's firmware images are looked for in "\\windows".
    mountRunFolder(options->runDir, L"\\windows", "windows");
    sim::head::HeadSimulator head(board);
    if (!configureHead(head, *options)) {
        return 2;
    }
    // The program's folder goes by a device path, as on the instrument: the display finds gui.json
    // beside the executable by cutting the module file name at its last backslash.
    if (const auto folder = platform::files::hostPath(platform::files::programFolder())) {
        platform::files::setProgramFolder(*folder, L"\\Veltrix");
    }
    // The parameters load before any thread of the program starts.
    registerProgramResources();
    ParameterStore::registerParameters();
    NKDbgPrintfW(L"Instrument '%s', type %d, serial number %d\r\n",
                 ParameterStore::getString(ParameterId::instrumentName, L"").c_str(),
                 ParameterStore::getInt(ParameterId::hardwareType, 0),
                 ParameterStore::getInt(ParameterId::serialNumber, 0));
    std::printf("veltrix: run folder %s\n", options->runDir.c_str());
    if (options->disks > 0) {
        std::printf("veltrix: measurement logs go to %s\n",
                    (options->runDir / "Removable Disk" / "Log Files").c_str());
    }
    std::fflush(stdout);

    std::optional<platform::user::ScreenSnapshots> snapshots;
    if (!options->screenPng.empty()) snapshots.emplace(options->screenPng.string(), SIGUSR2);
    std::unique_ptr<platform::user::SdlDisplay> display;
    if (options->display == ProgramOptions::Display::sdl ||
        (options->display == ProgramOptions::Display::automatic && platform::user::SdlDisplay::displayAvailable())) {
        // Closing the window stops the program as a signal would.
        display = std::make_unique<platform::user::SdlDisplay>(
            2, [&] { SetEvent(stopEvent.get()); }, [&board] { return backlightBrightness(board.backlight()); });
        if (!display->open()) display.reset();
    }
    std::optional<KeyScript> keys;
    if (!options->keysFile.empty()) keys.emplace(options->keysFile);

    const auto saveScreen = [&] {
        if (snapshots) snapshots->save();
    };
    runThreadEnvelope(L"Brain", [&] { return static_cast<DWORD>(meterMain(stopEvent.get(), saveScreen)); });
    return exitStatus;
}
