// The tool's entry: our options first, then the application object's start-up, its
// user-interface loop and its shut-down. Ctrl-C and SIGTERM stop the runs as Stop does and close
// the tool once they are idle and logged (a second one closes it at once); the exit status is 3
// when a run was stopped so before it finished, else 0 (1 when the window asked for cannot open,
// 2 for bad options or world).

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/desktop/AppSettings.h"
#include "platform/desktop/ComPorts.h"
#include "platform/desktop/FileAppSettings.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"
#include "tool/app/CQsOstrelApp.h"
#include "tool/app/SingleInstance.h"
#include "tool/ostrel/OstrelOptions.h"
#include "tool/ostrel/OstrelSignals.h"
#include "tool/ostrel/OstrelViews.h"
#include "tool/ostrel/RunFolderHold.h"
#include "tool/ostrel/SettingsFileCheck.h"
#include "platform/desktop/DeviceBackend.h"
#include "sim/usb/ControlPipe.h"
#include "sim/usb/WorldControl.h"
#include "tool/ostrel/OstrelWorld.h"

namespace {

// The stop signals wait from the first instruction on; a stop that comes while the tool starts is
// taken once it has started.
// The window asked for (--display window) cannot open.
constexpr int exitNoWindow = 1;

using PreInitFunction = void (*)(int, char**, char**);
[[gnu::section(".preinit_array"), gnu::used]] PreInitFunction holdBackStopSignals = OstrelSignals::HoldBack;

}  // namespace

int main(int argc, char** argv) {
    std::string message;
    auto options = OstrelOptions::parse(std::vector<std::string>(argv + 1, argv + argc), message);
    if (!options) {
        const bool help = message.rfind("usage", 0) == 0;
        std::fputs(message.c_str(), help ? stdout : stderr);
        return help ? 0 : 2;
    }
    if (const std::string unavailable = windowUnavailable(*options); !unavailable.empty()) {
        std::fputs(unavailable.c_str(), stderr);
        return exitNoWindow;
    }
    if (!enterRunFolder(*options, message)) {
        std::fputs(message.c_str(), stderr);
        return 2;
    }
    const std::filesystem::path settingsFile =
        options->settingsFile.empty() ? platform::desktop::FileAppSettings::userSettingsFile(L"Tarnwick", L"Ostrel")
                                      : options->settingsFile;
    if (!settingsFileUsable(settingsFile, message)) {
        std::fputs(message.c_str(), stderr);
        return 2;
    }
    // Before any thread starts: each inherits the blocked stop signals.
    StopRelay stops;
    OstrelSignals signals([&stops] { stops.Stop(); });
    // One copy per settings file, then one per run folder: held in this order and let go in the
    // reverse (as declared here), so that a second copy with these settings meets the
    // first hold for as long as this copy holds anything, and gives way.
    std::string lockProblem;
    const std::unique_ptr<SingleInstance> instance = SingleInstance::Acquire(settingsFile, lockProblem);
    if (!instance && !lockProblem.empty()) {
        std::fputs(("ostrel: cannot use the settings file " + settingsFile.string() + ": " + lockProblem + "\n").c_str(),
                   stderr);
        return 2;
    }
    if (!instance) {
        // Ending without a word would leave a script that started this copy guessing.
        std::fputs(gaveWayMessage(settingsFile).c_str(), stderr);
        return 0;
    }
    // Held: no copy uses the file that might be moved aside.
    std::fputs(setDamagedSettingsAside(settingsFile).c_str(), stderr);
    // Before anything is made in the run folder (result ports, the world's pipe).
    const RunFolderHold runFolder = holdRunFolder();
    if (runFolder.endWith) {
        std::fputs(runFolder.message.c_str(), stderr);
        return *runFolder.endWith;
    }
    // Before anything asks for devices: the simulated USB world.
    const SimulatedWorld simulated = installSimulatedWorld(*options, message);
    const auto& world = simulated.world;
    if (!world) {
        std::fputs(message.c_str(), stderr);
        return 2;
    }
    // The world stops its threads while the kernel layer's objects still live: taken out of the
    // layer here, it goes when `main` returns, not among the exit handlers.
    struct WorldRemoval {
        ~WorldRemoval() { platform::desktop::setDeviceBackend(nullptr); }
    } worldRemoval;
    // The operator's hands in the world: "replug 1.2" and the like, written to a pipe in the run
    // folder. Without the pipe the tool runs on; the world then changes only by itself.
    sim::usb::WorldControl hands(*world, simulated.description);
    const auto pipe = sim::usb::ControlPipe::open(
        std::filesystem::current_path() / "usb-world",
        [&hands](const std::string& line) {
            if (const std::string problem = hands.apply(line); !problem.empty())
                std::fputs(("ostrel: usb-world: " + problem + "\n").c_str(), stderr);
        },
        message);
    if (!pipe) std::fputs(("ostrel: " + message + "\n").c_str(), stderr);

    platform::files::installFileLayer();
    simulateRunFolderDisk(*options);
    if (!options->programDir.empty()) {
        platform::files::setProgramFolder(options->programDir);
    }
    platform::desktop::installAppSettings(std::make_unique<platform::desktop::FileAppSettings>(settingsFile));
    std::string noWindow;
    const auto views = installViews(*options, noWindow);
    if (!noWindow.empty()) {
        std::fputs(noWindow.c_str(), stderr);
        return exitNoWindow;
    }
    // The result ports "\\.\COMn" of the panels: terminals linked in the current directory.
    const platform::desktop::ComPorts comPorts(std::filesystem::current_path(), 16);

    CQsOstrelApp app(settingsFile, *instance, STDIN_FILENO);
    if (!app.InitInstance(platform::kernel::fromUtf8(options->commandLine))) {
        app.ExitInstance();
        return 0;
    }
    stops.Attach([&app] { app.Terminate(); });
    app.Run();
    stops.Detach();
    return app.ExitInstance();
}
