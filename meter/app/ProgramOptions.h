#pragma once
// The meter program's command line.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ProgramOptions {
    // Holds the EEPROM file, the removable disks, "\windows" and the host-link sockets.
    std::filesystem::path runDir;
    // Where the display goes: a window on the host's desktop when one is there ("auto"), always
    // ("sdl"), or nowhere ("headless").
    enum class Display { automatic, sdl, headless } display = Display::automatic;
    // When set, the screen is saved there as PNG on SIGUSR2 and at exit.
    std::filesystem::path screenPng;
    // The simulated head: its profile, the sequence of values it streams, and faults to inject
    // (checked by the simulator when the program starts).
    std::string headProfile = "thermopile";
    std::string headValues;
    std::vector<std::string> headFaults;
    // The head's firmware version (major x 100 + minor): the one it runs (by default the one it
    // kept in the run folder, else 123), and the one it runs after an upgrade completes (by
    // default the version in the name of the image found in "\windows").
    std::optional<int> headVersion;
    std::optional<int> headUpgradeVersion;
    // How many removable disks are inserted (0 to 2): "\Removable Disk" lives in the run folder's
    // "Removable Disk", the second in "Removable Disk2".
    int disks = 1;
    // The board's battery record, when given: the battery value, the external supply value and
    // whether it charges.
    struct Battery {
        int value;
        int supply = 0;
        bool charging = false;
    };
    std::optional<Battery> battery;
    // The board's hardware type as the factory programs it into the EEPROM (2 this meter, 3 its
    // sibling; others are boards the program does not serve); kept in the EEPROM from then on.
    std::optional<int> hardwareType;
    // Key presses to make, read from this file ("-": standard input), one per line.
    std::string keysFile;
    // A serial device of this machine for the RS232 port; empty: a pseudo-terminal linked as
    // "rs232" in the run folder.
    std::filesystem::path rs232Device;

    // The options, or an error text (or the usage text for --help) in `message`.
    static std::optional<ProgramOptions> parse(const std::vector<std::string>& arguments,
                                               std::string& message);
    static std::filesystem::path defaultRunDir();
    static std::string usage();
};
