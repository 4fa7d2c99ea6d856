/*
 * Walks the arguments once from left to right, looks each name up in a table and lets that row's
 * setter check and store the value. The first refusal ends the parse with no options and a filled
 * message, so a half-filled result never reaches the caller. The synopsis is built from the same
 * table, while the descriptions below it are written by hand. A repeated option replaces its
 * earlier value, except head faults, which accumulate.
 */
#include "meter/app/ProgramOptions.h"

#include <cstdlib>
#include <sstream>

std::filesystem::path ProgramOptions::defaultRunDir() {
    // A variable that is set but empty counts as unset. With HOME=/home/u and no XDG_DATA_HOME the
    // result is /home/u/.local/share/veltrix.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != 0) {
        return std::filesystem::path(data) / "veltrix";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        return std::filesystem::path(home) / ".local" / "share" / "veltrix";
    }
    return std::filesystem::current_path() / "veltrix-run";
}

namespace {

using Setter = bool (*)(ProgramOptions&, const std::string&);

// A whole decimal number, nothing after it.
bool parseInt(const std::string& text, int& value) {
    // Extraction skips leading white space, takes a sign and fails on overflow. The peek then
    // refuses leftovers, so "12" passes while "12x" and "12 " do not. A failed read may still
    // overwrite value.
    std::istringstream in(text);
    return static_cast<bool>(in >> value) && in.peek() == std::char_traits<char>::eof();
}

// "VALUE", "VALUE:SUPPLY" or "VALUE:SUPPLY:charging".
bool parseBattery(const std::string& text, ProgramOptions::Battery& battery) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    // "3700:12000:charging" splits into three parts. Empty text yields none and is refused, and
    // "3700::charging" fails on its empty supply.
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    if (parts.empty() || parts.size() > 3 || !parseInt(parts[0], battery.value)) return false;
    if (parts.size() >= 2 && !parseInt(parts[1], battery.supply)) return false;
    if (parts.size() == 3 && parts[2] != "charging") return false;
    // The checks above leave "charging" as the only possible third part, so the count alone
    // decides.
    battery.charging = parts.size() == 3;
    return true;
}

// A firmware version: 0 to 9999 (major x 100 + minor).
bool parseVersion(const std::string& text, std::optional<int>& version) {
    // Parsed into a local, so a refused text leaves the optional as it was.
    int value = 0;
    if (!parseInt(text, value) || value < 0 || value > 9999) {
        return false;
    }
    version = value;
    return true;
}

struct ValueOption {
    const char* name;
    const char* value;  // what the value is, as the usage names it
    Setter set;  // false when the value is not one the option takes
};

// Row order is the order in the synopsis. A setter may change the options before it returns false,
// which does no harm because parse then drops them.
const ValueOption valueOptions[] = {
    {"--run-dir", "DIR", [](ProgramOptions& o, const std::string& v) { o.runDir = v; return !v.empty(); }},
    {"--display", "auto|sdl|headless",
     [](ProgramOptions& o, const std::string& v) {
         using Display = ProgramOptions::Display;
         // Checked first, so that the final fallback to automatic below can only mean "auto".
         if (v != "auto" && v != "sdl" && v != "headless") return false;
         o.display = v == "sdl" ? Display::sdl : v == "headless" ? Display::headless : Display::automatic;
         return true;
     }},
    {"--screen-png", "FILE",
     [](ProgramOptions& o, const std::string& v) {
         std::error_code ec;
         // Resolved against the current folder at parse time. With the error code a failure gives
         // an empty path instead of an exception, and the return refuses it just like an empty
         // value.
         o.screenPng = v.empty() ? std::filesystem::path() : std::filesystem::absolute(v, ec);
         return !o.screenPng.empty();
     }},
    {"--head", "PROFILE", [](ProgramOptions& o, const std::string& v) { o.headProfile = v; return true; }},
    {"--head-values", "SEQ", [](ProgramOptions& o, const std::string& v) { o.headValues = v; return true; }},
    {"--keys", "FILE", [](ProgramOptions& o, const std::string& v) { o.keysFile = v; return true; }},
    {"--rs232", "DEVICE",
     [](ProgramOptions& o, const std::string& v) {
         o.rs232Device = v;
         return !v.empty();
     }},
    {"--head-fault", "F",
     [](ProgramOptions& o, const std::string& v) {
         // Appended, so each use adds one fault. The text is not checked here; the simulator's own
         // option check does that before the board is built.
         o.headFaults.push_back(v);
         return true;
     }},
    {"--head-version", "N",
     [](ProgramOptions& o, const std::string& v) { return parseVersion(v, o.headVersion); }},
    {"--head-upgrade-version", "N",
     [](ProgramOptions& o, const std::string& v) { return parseVersion(v, o.headUpgradeVersion); }},
    {"--disks", "N",
     [](ProgramOptions& o, const std::string& v) {
         return parseInt(v, o.disks) && o.disks >= 0 && o.disks <= 2;
     }},
    {"--hardware-type", "N",
     [](ProgramOptions& o, const std::string& v) {
         int type = 0;
         // The range is that of the 16-bit EEPROM cell, which main writes as a low and a high
         // byte.
         if (!parseInt(v, type) || type < 0 || type > 65535) return false;
         o.hardwareType = type;
         return true;
     }},
    {"--battery", "VALUE[:SUPPLY[:charging]]",
     [](ProgramOptions& o, const std::string& v) {
         // Filled aside and stored only when the whole text is good; supply stays 0 when left out.
         ProgramOptions::Battery battery{};
         if (!parseBattery(v, battery)) return false;
         o.battery = battery;
         return true;
     }},
};

// "usage: veltrix" and every option with its value, wrapped under one another.
std::string synopsis() {
    const std::string head = "usage: veltrix";
    const std::string indent(head.size(), ' ');
    constexpr std::size_t width = 100;
    std::string text = head;
    std::size_t lineStart = 0;
    const auto add = [&](const std::string& item) {
        // The current line's length, plus a space, plus the item. After "usage: veltrix [--help]"
        // (23 characters) the item "[--run-dir DIR]" (15) makes 39, which fits in 100.
        if (text.size() - lineStart + 1 + item.size() > width) {
            text += "\n";
            // Taken after the line break, so the break does not count towards the new line's
            // width.
            lineStart = text.size();
            text += indent;
        }
        text += " " + item;
    };
    add("[--help]");
    for (const ValueOption& option : valueOptions) {
        add(std::string("[") + option.name + " " + option.value + "]");
    }
    return text + "\n";
}

}  // namespace

std::string ProgramOptions::usage() {
    // The text must start with "usage": main tells a help request from a refusal by that prefix,
    // and chooses the output stream and exit status from it.
    return synopsis() +
           "  --run-dir DIR  folder of the meter's EEPROM, disks and host ports, used by one\n"
           "                 program at a time (default: " + defaultRunDir().string() + ")\n"
           "  --display      auto: a window when a display is there, else none; sdl: a window\n"
           "                 or fail; headless: none\n"
           "  --screen-png FILE  save the screen as PNG on SIGUSR2 and at exit\n"
           "  --head PROFILE     the simulated head: thermopile (default), beam-position, quarn,\n"
           "                     photodiode, pyro-power, pyro-energy or none\n"
           "  --head-values SEQ  the values it streams, e.g. noise:1.5:0.01, ramp:0:3:30,\n"
           "                     list:1,Over/burst:10:2\n"
           "  --head-fault F     a fault of the simulated head (repeatable; the list below)\n"
           "  --head-version N   the firmware version the head runs, e.g. 123 for SA1.23\n"
           "                     (default: the one it kept in the run folder, else 123)\n"
           "  --head-upgrade-version N  the version the head runs after a firmware upgrade\n"
           "                     (default: the version in the name of DIR/windows/AMA*.bin)\n"
           "  --disks N          removable disks inserted: 0, 1 (default) or 2; they are the run\n"
           "                     folder's 'Removable Disk' and 'Removable Disk2', and measurement\n"
           "                     logs go to 'Removable Disk/Log Files', or to the second's\n"
           "                     when the first cannot hold that folder (the start-up line\n"
           "                     names it)\n"
           "  --battery VALUE[:SUPPLY[:charging]]\n"
           "                     the board's battery value (about 3300 empty to 4100 full) and\n"
           "                     external supply (above 10000 is external power)\n"
           "  --hardware-type N  program the board's hardware type into the EEPROM (2: this\n"
           "                     meter, 3: its sibling; a blank EEPROM reads 0, a board the\n"
           "                     program does not serve)\n"
           "  --keys FILE        press keys read from FILE (- for standard input), one per line:\n"
           "                     SoftKey1..SoftKey4, Up, Down, Left, Right, Enter or Power, each\n"
           "                     optionally followed by a hold time in ms (default 100); \"wait MS\"\n"
           "                     pauses\n"
           "  --rs232 DEVICE     a serial device of this machine for the RS232 port (default: a\n"
           "                     terminal linked as DIR/rs232)\n"
           "Host programs talk to the meter on DIR/usb (a socket; stream lines on DIR/usb-stream)\n"
           "and DIR/rs232; scripts/veltrix-host is one.\n"
           "Head firmware images go to DIR/windows/AMAnnn.bin (0x36000 bytes, version nnn).\n";
}

std::optional<ProgramOptions> ProgramOptions::parse(const std::vector<std::string>& arguments,
                                                    std::string& message) {
    ProgramOptions options;
    // Set before the loop, so that --run-dir replaces it.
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
            // Whole names only: "--head" does not match "--head-values", and abbreviations are
            // unknown options.
            if (name == candidate.name) option = &candidate;
        }
        std::optional<std::string> value;
        // A name shorter than its argument means an '=' was found. "--disks=2" has a 7-character
        // name, so the value starts at 8; later '=' signs stay in the value, and "--disks=" gives
        // an empty value, not a missing one.
        if (option && name.size() < argument.size()) {
            value = argument.substr(name.size() + 1);
        } else if (option && i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, so "--keys -" works and "--disks
            // --help" is a bad value. Advancing i keeps it from being read as an option.
            value = arguments[++i];
        }
        // Words that are no option end here too, as does a last option with nothing after it.
        if (!option || !value) {
            message = "veltrix: unknown or incomplete option '" + argument + "'\n" + usage();
            return std::nullopt;
        }
        if (!option->set(options, *value)) {
            message = "veltrix: bad value for " + name + ": '" + *value + "'\n";
            return std::nullopt;
        }
    }
    std::error_code ec;
    // Makes a relative folder independent of later changes of the current folder. The folder need
    // not exist yet.
    auto runDir = std::filesystem::absolute(options.runDir, ec);
    if (ec) {
        message = "veltrix: cannot use run folder " + options.runDir.string() + ": " + ec.message() + "\n";
        return std::nullopt;
    }
    options.runDir = runDir;
    return options;
}
