#pragma once
// The tool program's command line: our options first, then what the tool itself reads (the
// whole rest, compared with "/TestLoop"). Every path is made absolute against the current
// directory as the program starts, so moving into the run folder changes none of them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct OstrelOptions {
    // A window when a display is there ("auto"), always ("window"), or never ("headless").
    enum class Display { automatic, window, headless } display = Display::automatic;
    // The simulated USB world: a world file, faults per port ("PORT:FAULT"), and its timings
    // when the command line gives them (they win over the world file's).
    std::filesystem::path worldFile;
    std::vector<std::string> simFaults;
    std::optional<std::string> simTimings;
    // The run folder's disk as a test sets it up: the bytes it still takes and reports free (a
    // disk about to fill; 0 is a full one). None: the real disk.
    std::optional<unsigned long long> simDiskRoom;
    // The settings file; empty: the user's settings of "Tarnwick"/"Ostrel".
    std::filesystem::path settingsFile;
    // Where "Profiles" is looked for; empty: the executable's folder.
    std::filesystem::path programDir;
    // The folder the tool works in (its event log and result ports); empty: the current one.
    std::filesystem::path runDir;
    // The tool's own command line: what remains, joined by blanks.
    std::string commandLine;

    // The options, or an error text (or the usage text for --help) in `message`.
    static std::optional<OstrelOptions> parse(const std::vector<std::string>& arguments, std::string& message);
    static std::string usage();
};

// Moves into the run folder, making it when missing; false with the reason when it cannot.
bool enterRunFolder(const OstrelOptions& options, std::string& error);

// Puts the run folder (the current directory) on the disk --sim-disk-room describes, if it
// describes one.
void simulateRunFolderDisk(const OstrelOptions& options);
