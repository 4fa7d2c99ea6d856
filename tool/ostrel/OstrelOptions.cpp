#include "tool/ostrel/OstrelOptions.h"

#include "sim/usb/WorldFile.h"

std::string OstrelOptions::usage() {
    std::string models;
    for (const auto& name : sim::usb::modelNames()) models += (models.empty() ? "" : ", ") + name;
    return "usage: ostrel [options] [/TestLoop]\n"
           "  --display auto|window|headless  a window when a display is there (auto), always, or never\n"
           "  --world FILE                    the simulated USB world (default: four ROM chips on one hub)\n"
           "  --sim-fault PORT:FAULT          a fault of the simulated device on a port (repeatable)\n"
           "  --sim-timings real|fast         the simulated devices' delays\n"
           "  --settings FILE                 the settings file (default: ~/.config/Tarnwick/Ostrel.ini)\n"
           "  --program-dir DIR               where the Profiles folder is (default: beside ostrel)\n"
           "  --help                          this text\n"
           "Standard input takes the words Show, Hide, Scan, Start, ?Completed and Exit.\n"
           "\n"
           "A world file (INI) describes the simulated USB world:\n"
           "  [world]       timings=real|fast\n"
           "  [hub1]        ports=4            a host controller's root hub (hubs number 1 up in order)\n"
           "  [hub2]        ports=7, parent=1:3  an external hub on port 3 of hub 1\n"
           "  [port1.2]     the device on port 2 of hub 1: model=NAME, chip=TYPE, vid=0x...,\n"
           "                pid=0x..., faults=F1,F2 (as --sim-fault takes them), and the model's own keys\n"
           "At most 16 ports hold devices; --sim-fault numbers them 1 up in the file's order.\n"
           "Faults every device takes: unplug-at-transfer=N, fail-pass-through=N, lock-refusals=N,\n"
           "driver-load-ms=N.\n"
           "Faults an updater takes: busy-forever=TICKS (every command stays BUSY), busy-changing=N\n"
           "(the next command counts its ticks down over N polls), exit=TEXT:RESULT.\n"
           "An updater answers: a version poll EXIT 1; \"erase\" BUSY 3, 2, 1, then PASS; a command\n"
           "with a file stores it; \"dump\" returns the file stored last; \"reboot\" leaves the bus and\n"
           "comes back finished once a file was stored (else in its ROM); other texts EXIT -22.\n"
           "ROM chips: model=rom-bulk (chip=1..8, security=0x12343412|0x56787856, packet-size=N,\n"
           "flash-kb=N) and model=rom-hid (chip=1..4, security=..., input-length=N, output-length=N).\n"
           "Faults a ROM chip takes: security-word=W, status-word=W, completion-word=W,\n"
           "kernel-status-ack=N, silent-from=N (answers nothing from the N-th command on),\n"
           "short-reads=N (at most N bytes per read).\n"
           "A hid-recovery chip takes chip=1|2 (its kind), input-length=N, output-length=N (report\n"
           "lengths with the id byte) and security=N; its faults: hid-silent-from=N (no answer from\n"
           "the N-th command on), hid-wrong-tag=N, hid-foreign-report=N, hid-status=S,\n"
           "hid-short-report=N (reports cut in half), download-sense=CODE. Its loader starts a downloaded programming image in place and\n"
           "restarts as an updater or a finished device for those images.\n"
           "Models: " + models + ".\n";
}

std::optional<OstrelOptions> OstrelOptions::parse(const std::vector<std::string>& arguments, std::string& message) {
    OstrelOptions options;
    std::size_t i = 0;
    auto value = [&](const std::string& name) -> std::optional<std::string> {
        if (i + 1 >= arguments.size()) {
            message = "ostrel: " + name + " needs a value\n" + usage();
            return std::nullopt;
        }
        return arguments[++i];
    };
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") {
            message = usage();
            return std::nullopt;
        }
        if (argument.rfind("--", 0) != 0) {
            break;  // the tool's own command line begins
        }
        auto text = value(argument);
        if (!text) {
            return std::nullopt;
        }
        if (argument == "--display") {
            if (*text == "auto") options.display = Display::automatic;
            else if (*text == "window") options.display = Display::window;
            else if (*text == "headless") options.display = Display::headless;
            else {
                message = "ostrel: --display takes auto, window or headless, not '" + *text + "'\n";
                return std::nullopt;
            }
        } else if (argument == "--world") {
            options.worldFile = *text;
        } else if (argument == "--sim-fault") {
            options.simFaults.push_back(*text);
        } else if (argument == "--sim-timings") {
            if (*text != "real" && *text != "fast") {
                message = "ostrel: --sim-timings takes real or fast, not '" + *text + "'\n";
                return std::nullopt;
            }
            options.simTimings = *text;
        } else if (argument == "--settings") {
            options.settingsFile = *text;
        } else if (argument == "--program-dir") {
            options.programDir = *text;
        } else {
            message = "ostrel: unknown option '" + argument + "'\n" + usage();
            return std::nullopt;
        }
    }
    for (; i < arguments.size(); ++i) {
        options.commandLine += (options.commandLine.empty() ? "" : " ") + arguments[i];
    }
    return options;
}
