/*
 * Turns the argument list into an OstrelOptions and applies two of its parts to the process: the
 * run folder and its simulated disk. parse looks up each leading option in a table of setters,
 * which store the value or return an error text; the rest becomes the tool's command line. The
 * order matters: parse resolves relative paths against the current directory, enterRunFolder then
 * changes that directory, and simulateRunFolderDisk mounts whatever directory is current by then.
 */
#include "tool/ostrel/OstrelOptions.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"

#include "sim/usb/FaultRules.h"
#include "sim/usb/WorldFile.h"

namespace {

// Takes an option's value into the options; an error text, or empty.
using Setter = std::function<std::string(OstrelOptions&, const std::string&)>;

// One lambda serves the four path options through a pointer to member. The option name is kept as
// a bare pointer, so it has to outlive the table, as the string literals passed below do.
Setter path(const char* option, std::filesystem::path OstrelOptions::*member) {
    return [option, member](OstrelOptions& options, const std::string& value) {
        // No file has an empty name (and the library refuses to make one absolute).
        if (value.empty())
            return std::string("ostrel: ") + option + " needs a path, not an empty one\n";
        options.*member = std::filesystem::absolute(value);
        return std::string();
    };
}

std::string setDisplay(OstrelOptions& options, const std::string& value) {
    using Display = OstrelOptions::Display;
    static const std::map<std::string, Display> displays = {
        {"auto", Display::automatic}, {"window", Display::window}, {"headless", Display::headless}};
    const auto it = displays.find(value);
    if (it == displays.end())
        return "ostrel: --display takes auto, window or headless, not '" + value + "'\n";
    options.display = it->second;
    return {};
}

std::string setTimings(OstrelOptions& options, const std::string& value) {
    // Checked here because installSimulatedWorld quietly keeps the other timings for a name it
    // does not know.
    if (value != "real" && value != "fast")
        return "ostrel: --sim-timings takes real or fast, not '" + value + "'\n";
    options.simTimings = value;
    return {};
}

std::string setDiskRoom(OstrelOptions& options, const std::string& value) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // refuse a good number.
    errno = 0;
    // Base 0 reads 0x100000 as 1048576; 1M stops at the M, which the test of *end refuses. An
    // empty value would leave end on the terminator, hence its own test. A minus sign is accepted
    // by strtoull and wraps, so -18446744073709551615 would come out as 1 and pass the upper
    // limit.
    const unsigned long long bytes = std::strtoull(value.c_str(), &end, 0);
    // A disk of up to a petabyte (2^50 bytes): enough for any run, and far from wrapping.
    if (value.empty() || value[0] == '-' || *end != '\0' || errno != 0 || bytes > (1ULL << 50))
        return "ostrel: --sim-disk-room takes a number of bytes from 0 to 1125899906842624, not '" + value + "'\n";
    options.simDiskRoom = bytes;
    return {};
}

// Our options, each of which takes a value.
const std::map<std::string, Setter>& setters() {
    static const std::map<std::string, Setter> table = {
        {"--display", setDisplay},
        {"--world", path("--world", &OstrelOptions::worldFile)},
        {"--sim-fault",
         [](OstrelOptions& options, const std::string& value) {
             // Adds to the list where the other setters replace, so repeated faults are kept in
             // order; their text is first checked in installSimulatedWorld.
             options.simFaults.push_back(value);
             return std::string();
         }},
        {"--sim-timings", setTimings},
        {"--sim-disk-room", setDiskRoom},
        {"--settings", path("--settings", &OstrelOptions::settingsFile)},
        {"--program-dir", path("--program-dir", &OstrelOptions::programDir)},
        {"--run-dir", path("--run-dir", &OstrelOptions::runDir)},
    };
    return table;
}

}  // namespace

// The model and fault lists come from the simulator's own help functions, but the option lines are
// plain text: a new entry in setters() needs its line added here.
std::string OstrelOptions::usage() {
    return "usage: ostrel [options] [/TestLoop]\n"
           "  --display auto|window|headless  a window when a display is there (auto), always, or "
           "never\n"
           "  --world FILE                    the simulated USB world (default: four ROM chips on "
           "one hub)\n"
           "  --sim-fault PORT:FAULT          a fault of the simulated device on a port "
           "(repeatable)\n"
           "  --sim-timings real|fast         the simulated devices' delays\n"
           "  --sim-disk-room BYTES           the run folder's disk takes BYTES more bytes and "
           "reports\n"
           "                                  that much free (0: a full disk)\n"
           "  --settings FILE                 the settings file (default: "
           "~/.config/Tarnwick/Ostrel.ini)\n"
           "  --program-dir DIR               where the Profiles folder is (default: beside "
           "ostrel)\n"
           "  --run-dir DIR                   the folder the tool works in: its event log "
           "ostrel.log and\n"
           "                                  the result ports COMn (default: the current "
           "directory)\n"
           "  --help                          this text\n"
           "Relative paths are taken from the current directory.\n"
           "Standard input takes the words Show, Hide, Scan, Start, ?Completed and Exit.\n"
           "\n"
           "A world file (INI) describes the simulated USB world:\n"
           "  [world]       timings=real|fast\n"
           "  [hub1]        ports=4            a host controller's root hub (hubs number 1 up in "
           "order)\n"
           "  [hub2]        ports=7, parent=1:3  an external hub on port 3 of hub 1\n"
           "  [port1.2]     the device on port 2 of hub 1: model=NAME, the model's keys, and\n"
           "                faults=F1,F2 (as --sim-fault takes them)\n"
           "At most 16 ports hold devices; --sim-fault numbers them 1 up in the file's order.\n"
           "Numbers are decimal or hexadecimal (0x...). An unknown section, key, model or fault, "
           "or a\n"
           "value out of its range, stops the tool with status 2 and the reason.\n"
           "The models and their keys:\n" +
           sim::usb::modelHelp() +
           "An updater answers: a version poll EXIT 1; \"erase\" BUSY 3, 2, 1, then PASS; a "
           "command\n"
           "with a file stores it; \"dump\" returns the file stored last; \"reboot\" leaves the "
           "bus and\n"
           "comes back finished once it stored firmware it can verify (the builders' seal, the\n"
           "image whole), else in its ROM; other texts EXIT -22.\n"
           "A hid-recovery chip's loader starts a downloaded programming image in place and "
           "restarts\n"
           "as an updater or a finished device for those images.\n"
           "While the tool runs, lines written to the pipe usb-world in the run folder move "
           "devices:\n"
           "  unplug 1.2    the device on port 2 of hub 1 leaves the bus\n"
           "  plug 1.2      the port's model comes back as it powers up (an updater chip in its "
           "ROM)\n"
           "  replug 1.2    both (echo \"replug 1.2\" > usb-world)\n"
           "A port a hub is plugged into (parent=1:3 is 1.3) takes the same words: the hub\n"
           "leaves with everything below it and comes back with its chips as they power up.\n"
           "  state         moves nothing: one line on standard error with what each port holds\n"
           "                (the device's ids, its transfers, and the firmware and flash image its\n"
           "                chip was given, as LENGTH:CRC-32)\n"
           "\n"
           "Faults, in a world file's faults= or with --sim-fault, each with the values it "
           "takes:\n" +
           sim::usb::faultHelp();
}

// --help also returns no options, so the caller can tell it from an error just by the message,
// which then starts with "usage:" and not "ostrel:".
std::optional<OstrelOptions> OstrelOptions::parse(const std::vector<std::string>& arguments, std::string& message) {
    OstrelOptions options;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") {
            message = usage();
            return std::nullopt;
        }
        // The first argument without leading dashes ends our options for good: in "/TestLoop
        // --world a.ini" all three words go to the command line.
        if (argument.rfind("--", 0) != 0) {
            break;  // the tool's own command line begins
        }
        const auto setter = setters().find(argument);
        if (setter == setters().end()) {
            message = "ostrel: unknown option '" + argument + "'\n" + usage();
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            message = "ostrel: " + argument + " needs a value\n" + usage();
            return std::nullopt;
        }
        // This increment takes the value and the loop's own moves to the next option. The value
        // may itself look like an option: "--world --help" names a file called --help.
        message = setter->second(options, arguments[++i]);
        if (!message.empty())
            return std::nullopt;
    }
    for (; i < arguments.size(); ++i) {
        options.commandLine += (options.commandLine.empty() ? "" : " ") + arguments[i];
    }
    return options;
}

// On failure the process stays in the last folder it could enter, and folders made on the way
// remain.
bool enterRunFolder(const OstrelOptions& options, std::string& error) {
    if (options.runDir.empty())
        return true;
    // One folder at a time, each named from the one entered before: the system takes a whole path
    // only up to 4096 bytes, and the run folder's may be of any length.
    std::error_code problem;
    // parse made the path absolute, so the first step is the root: /tmp/x/../r1/ gives /, tmp, r1
    // and an empty last step from the trailing slash, which is skipped.
    for (const std::filesystem::path& step : options.runDir.lexically_normal()) {
        if (step.empty() || step == ".")
            continue;
        if (step != step.root_path() && step != "..")
            std::filesystem::create_directory(step, problem);
        // problem is still clear for a folder that was there before, since create_directory does
        // not count that as an error.
        if (!problem)
            std::filesystem::current_path(step, problem);
        if (problem)
            break;
    }
    if (problem)
        error = "ostrel: cannot use the run folder " + options.runDir.string() + ": " +
                problem.message() + "\n";
    return !problem;
}

void simulateRunFolderDisk(const OstrelOptions& options) {
    if (!options.simDiskRoom)
        return;
    // A mount of its own, under its own name, so that the disk conditions apply to every file of
    // the folder and to nothing else.
    const std::filesystem::path folder = std::filesystem::current_path();
    const std::wstring name = platform::kernel::fromUtf8(folder.string());
    platform::files::mount(name, folder);
    const ULONGLONG room = *options.simDiskRoom;
    // The added 2^30 keeps the middle figure above zero on a full disk: room 0 gives 0, 1073741824
    // and 0. setDiskRoom's limit of 2^50 keeps the sum from overflowing.
    platform::files::setFreeSpace(name, platform::files::DiskSpace{room, room + (1ULL << 30), room});
    // The figures above are the ones reported, this one limits the writes; both use the same
    // number so that they agree.
    platform::files::setWriteRoom(name, room);
}
