// The meter program's entry: the main thread is "Brain". It starts the "Timing" monitor, builds
// Brain (which builds every manager and starts their threads), and runs Brain's loop until the
// instrument is switched off or the program is asked to stop.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "board/BoardState.h"
#include "board/HostPorts.h"
#include "board/KeptFile.h"
#include "board/RunFolder.h"
#include "meter/app/BacklightBrightness.h"
#include "meter/app/Brain.h"
#include "meter/app/KeyScript.h"
#include "meter/app/ProgramOptions.h"
#include "meter/app/StopSignals.h"
#include "meter/core/CrashScreen.h"
#include "meter/core/FatalPolicy.h"
#include "meter/core/Instance.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/core/ThreadEnvelope.h"
#include "meter/core/TimingMonitor.h"
#include "meter/head/AM_Upgrade.h"
#include "meter/log/LogFiles.h"
#include "meter/resources/ProgramResources.h"
#include "platform/files/FileSystem.h"
#include "platform/gdi/FontLibrary.h"
#include "platform/gdi/PngFile.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/UniqueHandle.h"
#include "platform/user/ScreenSnapshots.h"
#include "platform/user/SdlDisplay.h"
#include "sim/head/HeadSimulator.h"

namespace {

// A thread of the program crashed and the program was stopped with it on the crash screen.
constexpr int exitStatusCrashed = 5;

// The signals the program answers. Until it has set up its answers, each of them would end it by
// default: they are held back from the first instruction the program runs, before the sanitizer
// runtime and the static constructors, which take a while. A raw system call, since not even the C
// library's wrappers may be taken for granted that early.
std::uint64_t answeredSignals() {
    std::uint64_t mask = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        mask |= std::uint64_t{1} << (signal - 1);
    return mask;
}

void holdBackAnsweredSignals(int, char**, char**) {
    const std::uint64_t mask = answeredSignals();
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &mask, nullptr, sizeof mask);
}

using PreInitFunction = void (*)(int, char**, char**);
[[gnu::section(".preinit_array"), gnu::used]] PreInitFunction holdBackSignalsFirst =
    holdBackAnsweredSignals;

// The snapshot and ignore answers are in place: what was held back of them arrives now. The stop
// signals stay blocked; the stop watch reads them.
void releaseSnapshotSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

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

// Applies the simulator options (checked before the board was built).
void configureHead(sim::head::HeadSimulator& head, const ProgramOptions& options) {
    // The log of the head's calls is for tests; in a running program it would only grow.
    head.head().keepCalls(false);
    head.selectProfile(options.headProfile);
    if (!options.headValues.empty())
        head.setValueSequence(options.headValues);
    for (const auto& fault : options.headFaults)
        head.injectFault(fault);
    if (options.headVersion) {
        head.setFirmwareVersion(*options.headVersion);
    }
    // A real image carries the version the head runs once it is loaded; here its name does. The
    // image is the one the upgrade loaded, looked for as it ends: it may have been put in the run
    // folder after the start.
    if (options.headUpgradeVersion) {
        head.setUpgradeVersion(*options.headUpgradeVersion);
    } else {
        head.setUpgradeVersion([]() -> std::optional<int> {
            const std::optional<AM_Upgrade::ImageFile> image = AM_Upgrade::findImage();
            return image ? std::optional<int>(image->version) : std::nullopt;
        });
    }
}

void printError(const std::string& line) {
    std::fprintf(stderr, "veltrix: %s\n", line.c_str());
}

// Every option value the program can check before it builds anything; false after printing the
// first bad one.
bool checkOptions(const ProgramOptions& options) {
    std::string error;
    if (!sim::head::HeadSimulator::checkOptions(options.headProfile, options.headValues,
                                                options.headFaults, error)) {
        printError(error);
        return false;
    }
    if (!options.screenPng.empty() &&
        !platform::gdi::checkPngTarget(options.screenPng.string(), &error)) {
        printError("cannot write the snapshot file " + options.screenPng.string() + ": " + error);
        return false;
    }
    return true;
}

// The kept files of the run folder that the board and the head could not take back: the user
// hears, on standard output beside the ports, what each was and what was done instead.
void reportDamagedFiles(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::printf("veltrix: %s\n", line.c_str());
    }
}

// The window when one is wanted and can open; null for headless. False when the window was asked
// for and cannot open.
bool openDisplay(ProgramOptions::Display wanted, std::function<void()> onClose,
                 std::function<double()> brightness,
                 std::unique_ptr<platform::user::SdlDisplay>& display) {
    using Display = ProgramOptions::Display;
    if (wanted == Display::headless)
        return true;
    std::string error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    if (wanted == Display::sdl || platform::user::SdlDisplay::displayAvailable()) {
        display = std::make_unique<platform::user::SdlDisplay>(2, std::move(onClose),
                                                               std::move(brightness));
        if (display->open(error))
            return true;
        display.reset();
    }
    if (wanted == Display::sdl) {
        printError("cannot open the display window: " + error);
        return false;
    }
    printError(error + "; running headless");
    return true;
}

// A device folder of the system ("\\windows", a removable disk) lives in the run folder. One that
// cannot be made there (a file or a link to nothing in its place) is left unmounted: the meter
// runs without it, as without that card or image, and `lines` says so.
void mountRunFolder(const std::filesystem::path& runDir, const wchar_t* name, const char* folder,
                    const char* without, std::vector<std::string>& lines) {
    const std::filesystem::path host = runDir / folder;
    std::error_code ec;
    std::filesystem::create_directories(host, ec);
    if (ec || !std::filesystem::is_directory(host)) {
        std::error_code ignored;
        const bool linkToNothing =
            std::filesystem::is_symlink(host, ignored) && !std::filesystem::exists(host, ignored);
        const bool notAFolder = std::filesystem::exists(host, ignored);
        const board::KeptFile kept("the folder", host, without);
        lines.push_back(kept.cannotRead(linkToNothing ? "a link that leads nowhere"
                                        : notAFolder  ? std::strerror(ENOTDIR)
                                                      : ec.message()));
        return;
    }
    platform::files::mount(name, host);
}

// The inserted removable disks are folders of the run folder; a disk that is not inserted has no
// mount, so nothing is ever created for it. The head's firmware images are looked for in
// "\\windows".
std::vector<std::string> mountFolders(const std::filesystem::path& runDir, int disks) {
    const struct {
        const wchar_t* name;
        const char* folder;
    } removable[] = {{L"\\Removable Disk", "Removable Disk"},
                     {L"\\Removable Disk2", "Removable Disk2"}};
    std::vector<std::string> lines;
    for (int i = 0; i < disks; ++i) {
        mountRunFolder(runDir, removable[i].name, removable[i].folder,
                       "the meter runs as without that card", lines);
    }
    mountRunFolder(runDir, L"\\windows", "windows", "the meter finds no head firmware image",
                   lines);
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    std::string message;
    auto options = ProgramOptions::parse(std::vector<std::string>(argv + 1, argv + argc), message);
    if (!options) {
        const bool help = message.rfind("usage", 0) == 0;
        // The usage, alone or after an unknown option, ends with the list it points to.
        if (message.find("usage: ") != std::string::npos)
            message += "Faults of the simulated head (--head-fault):\n" +
                       sim::head::HeadSimulator::faultHelp();
        std::fputs(message.c_str(), help ? stdout : stderr);
        return help ? 0 : 2;
    }

    if (!checkOptions(*options)) {
        return 2;
    }
    // The key input and a serial device are opened as they are checked, before anything is made.
    std::string error;
    std::unique_ptr<KeyScript> keys;
    if (!options->keysFile.empty() && !(keys = KeyScript::open(options->keysFile, error))) {
        printError(error);
        return 2;
    }
    std::shared_ptr<platform::desktop::SerialPortDriver> serialDevice;
    if (!options->rs232Device.empty() &&
        !(serialDevice =
              platform::desktop::SerialPortDriver::openDevice(options->rs232Device, error))) {
        printError(error);
        return 2;
    }

    platform::UniqueHandle<> stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> exitStatus{0};
    // The first signal asks for an orderly stop; a second one ends a program whose stop hangs.
    // A thread halted on its crash screen never leaves it, so once one has, the orderly stop
    // would wait for it for ever: the first signal then ends the program with the failure's own
    // status, saying so.
    std::atomic<int> stopSignalCount{0};
    StopSignals stopSignals([&] {
        if (stopSignalCount++ > 0) {
            std::_Exit(130);
        }
        if (anyThreadHalted()) {
            printError("stopped after a thread's crash");
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(exitStatusCrashed);
        }
        SetEvent(stopEvent.get());
    });
    // Nothing here answers SIGUSR1; by default it would end the program without its exit snapshot.
    std::signal(SIGUSR1, SIG_IGN);
    // Without a snapshot file SIGUSR2 is answered with a line rather than ending the program.
    platform::user::ScreenSnapshots snapshots(options->screenPng.string(), SIGUSR2, printError);
    releaseSnapshotSignals();

    setFatalPolicy(FatalPolicy::halt);
    installCrashHandlers();

    // The start-up picture and the crash screen need their text.
    if (std::string error; !platform::gdi::FontLibrary::instance().checkDefaultFaces(error)) {
        printError(error);
        return 1;
    }
    // The window opens before the board is built, so that a display that cannot open leaves the
    // run folder alone; it dims with the board's backlight once there is a board (published to
    // the display's thread only when complete). The board outlives the window. Closing the window
    // stops the program as a signal would.
    std::optional<board::BoardState> board;
    std::atomic<const board::BoardState*> shownBoard{nullptr};
    const auto brightness = [&shownBoard] {
        const board::BoardState* lit = shownBoard.load();
        return lit ? backlightBrightness(lit->backlight()) : 1.0;
    };
    std::unique_ptr<platform::user::SdlDisplay> display;
    if (!openDisplay(
            options->display, [&] { SetEvent(stopEvent.get()); }, brightness, display)) {
        return 1;
    }

    auto runFolder = board::RunFolder::open(options->runDir, error);
    if (!runFolder) {
        printError(error);
        return 1;
    }
    try {
        board.emplace(options->runDir);
    } catch (const board::BoardError& failure) {
        printError("cannot use run folder " + options->runDir.string() + ": " + failure.what());
        return 1;
    }
    board->onPowerRequest([&](board::PowerRequest request) {
        exitStatus = request == board::PowerRequest::shutDown ? board::exitStatusShutDown
                                                              : board::exitStatusReset;
        SetEvent(stopEvent.get());
    });
    shownBoard = &*board;
    reportDamagedFiles(board->damageLines());
    if (options->hardwareType) {
        // The 16-bit cell at 8, low byte first, as the factory writes it.
        board->writeEeprom(8, static_cast<BYTE>(*options->hardwareType & 0xFF));
        board->writeEeprom(9, static_cast<BYTE>(*options->hardwareType >> 8));
    }
    if (options->battery) {
        board->setBattery(options->battery->value, options->battery->supply,
                          options->battery->charging);
    }
    reportDamagedFiles(mountFolders(options->runDir, options->disks));
    // The host ports exist before any thread of the program opens them.
    auto hostPorts = board::HostPorts::open(options->runDir, std::move(serialDevice), error);
    if (!hostPorts) {
        printError(error);
        return 2;
    }
    sim::head::HeadSimulator head(*board);
    reportDamagedFiles(head.damageLines());
    configureHead(head, *options);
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
    std::printf("veltrix: RS232 port %s\n", hostPorts->serial().portPath().c_str());
    std::printf("veltrix: USB port %s (stream %s)\n", hostPorts->usb().controlPath().c_str(),
                hostPorts->usb().streamPath().c_str());
    // The folder the log screens and the writer will use, found as they find it.
    if (const auto folder = LogFiles::logFolder()) {
        if (const auto host = platform::files::hostPath(*folder)) {
            std::printf("veltrix: measurement logs go to %s\n", host->c_str());
        }
    }
    std::fflush(stdout);

    if (keys)
        keys->start();

    const auto saveScreen = [&] {
        if (!options->screenPng.empty())
            snapshots.save();
    };
    runThreadEnvelope(L"Brain",
                      [&] { return static_cast<DWORD>(meterMain(stopEvent.get(), saveScreen)); });
    // No key goes to a program that is taking itself apart.
    keys.reset();
    return exitStatus;
}
