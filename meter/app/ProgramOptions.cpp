#include "meter/app/ProgramOptions.h"

#include <cstdlib>

std::filesystem::path ProgramOptions::defaultRunDir() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != 0) {
        return std::filesystem::path(data) / "veltrix";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        return std::filesystem::path(home) / ".local" / "share" / "veltrix";
    }
    return std::filesystem::current_path() / "veltrix-run";
}

std::string ProgramOptions::usage() {
    return "usage: veltrix [--run-dir DIR] [--display auto|sdl|headless] [--screen-png FILE]\n"
           "  --run-dir DIR  folder of the meter's EEPROM, disks and host ports\n"
           "                 (default: " + defaultRunDir().string() + ")\n"
           "  --display      a window on the desktop when there is one (auto), always, or none\n"
           "  --screen-png FILE  save the screen as PNG on SIGUSR2 and at exit\n";
}

std::optional<ProgramOptions> ProgramOptions::parse(const std::vector<std::string>& arguments,
                                                    std::string& message) {
    ProgramOptions options;
    options.runDir = defaultRunDir();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            message = usage();
            return std::nullopt;
        }
        if (argument == "--run-dir" && i + 1 < arguments.size()) {
            options.runDir = arguments[++i];
        } else if (argument.rfind("--run-dir=", 0) == 0) {
            options.runDir = argument.substr(10);
        } else if (argument == "--display" && i + 1 < arguments.size() &&
                   (arguments[i + 1] == "auto" || arguments[i + 1] == "sdl" || arguments[i + 1] == "headless")) {
            const std::string& kind = arguments[++i];
            options.display = kind == "sdl" ? Display::sdl : kind == "headless" ? Display::headless : Display::automatic;
        } else if (argument == "--screen-png" && i + 1 < arguments.size()) {
            options.screenPng = std::filesystem::absolute(arguments[++i]);
        } else {
            message = "veltrix: unknown or incomplete option '" + argument + "'\n" + usage();
            return std::nullopt;
        }
    }
    if (options.runDir.empty()) {
        message = "veltrix: the run folder must not be empty\n";
        return std::nullopt;
    }
    options.runDir = std::filesystem::absolute(options.runDir);
    return options;
}
