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
           "  --screen-png FILE  save the screen as PNG on SIGUSR2 and at exit\n"
           "  --head PROFILE     the simulated head: thermopile (default), beam-position, quarn,\n"
           "                     photodiode, pyro-power, pyro-energy or none\n"
           "  --head-values SEQ  the values it streams, e.g. noise:1.5:0.01, ramp:0:3:30,\n"
           "                     list:1,Over/burst:10:2\n"
           "  --head-fault F     a fault to inject (repeatable), e.g. fail-writes:3, no-dollar:1,\n"
           "                     persistent-events, start-in-loader\n"
           "  --head-version N   the firmware version the head runs, e.g. 123 for SA1.23\n"
           "                     (default: the one it kept in the run folder, else 123)\n"
           "  --head-upgrade-version N  the version the head runs after a firmware upgrade\n"
           "                     (default: the version in the name of DIR/windows/AMA*.bin)\n"
           "Head firmware images go to DIR/windows/AMAnnn.bin (0x36000 bytes, version nnn).\n";
}

namespace {

using Setter = bool (*)(ProgramOptions&, const std::string&);

// A firmware version: 1 to 4 decimal digits.
bool parseVersion(const std::string& text, std::optional<int>& version) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    version = std::stoi(text);
    return true;
}

struct ValueOption {
    const char* name;
    Setter set;  // false when the value is not one the option takes
};

const ValueOption valueOptions[] = {
    {"--run-dir", [](ProgramOptions& o, const std::string& v) { o.runDir = v; return true; }},
    {"--display",
     [](ProgramOptions& o, const std::string& v) {
         using Display = ProgramOptions::Display;
         if (v != "auto" && v != "sdl" && v != "headless") return false;
         o.display = v == "sdl" ? Display::sdl : v == "headless" ? Display::headless : Display::automatic;
         return true;
     }},
    {"--screen-png",
     [](ProgramOptions& o, const std::string& v) {
         o.screenPng = std::filesystem::absolute(v);
         return true;
     }},
    {"--head", [](ProgramOptions& o, const std::string& v) { o.headProfile = v; return true; }},
    {"--head-values", [](ProgramOptions& o, const std::string& v) { o.headValues = v; return true; }},
    {"--head-fault",
     [](ProgramOptions& o, const std::string& v) {
         o.headFaults.push_back(v);
         return true;
     }},
    {"--head-version",
     [](ProgramOptions& o, const std::string& v) { return parseVersion(v, o.headVersion); }},
    {"--head-upgrade-version",
     [](ProgramOptions& o, const std::string& v) { return parseVersion(v, o.headUpgradeVersion); }},
};

}  // namespace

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
        // "--name value" or "--name=value".
        std::string name = argument.substr(0, argument.find('='));
        const ValueOption* option = nullptr;
        for (const auto& candidate : valueOptions) {
            if (name == candidate.name) option = &candidate;
        }
        std::optional<std::string> value;
        if (option && name.size() < argument.size()) {
            value = argument.substr(name.size() + 1);
        } else if (option && i + 1 < arguments.size()) {
            value = arguments[++i];
        }
        if (!option || !value || !option->set(options, *value)) {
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
