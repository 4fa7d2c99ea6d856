#pragma once
// A file of the run folder that the program keeps (the EEPROM image, the clock, the simulated
// head's settings and firmware version) as the user hears of it when the program could not take
// it back at the start: one line that names the file, what was wrong with it and what the program
// does instead,
//   "the clock file DIR/rtc-offset was damaged ('12abc' is not a number of milliseconds): the
//    clock starts from the machine's time".
// The owner of the file collects its lines; the program prints them once it is up. The new
// content a kill left beside the file amid a whole write ("NAME.tmp") goes as the file is taken
// back: the file itself holds the old content, whole.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/WholeFile.h"

namespace board {

// No small kept file the program writes comes near this; one that is larger was not written by
// it, and reading it whole would only hold up the start.
constexpr std::size_t keptFileMaxBytes = 65536;

class KeptFile {
public:
    // `what` names the file for the user ("the clock file"); `instead` is what the program does
    // without its content ("the clock starts from the machine's time").
    KeptFile(std::string what, std::filesystem::path path, std::string instead)
        : m_what(std::move(what)), m_path(std::move(path)), m_instead(std::move(instead)) {}

    const std::filesystem::path& path() const { return m_path; }

    // "<what> <path> cannot be read (<reason>): <instead>"
    std::string cannotRead(std::string_view reason) const;
    std::string cannotRead(std::string_view reason, std::string_view done) const;
    // "<what> <path> was damaged (<how>): <instead>"
    std::string damaged(std::string_view how) const;
    std::string damaged(std::string_view how, std::string_view done) const;

    // The file's content, or none with its line added to `lines` (none too, and no line, when
    // there is no such file). Removes the leftover of a killed write first.
    std::optional<std::string> read(std::vector<std::string>& lines) const;
    // Removes the new content a killed writer left beside the file.
    void removeLeftoverWrite() const;

private:
    std::string m_what;
    std::filesystem::path m_path;
    std::string m_instead;
};

// A piece of a file as a line shows it: at most 40 bytes, each byte outside printable ASCII
// written as \xNN.
std::string shownExcerpt(std::string_view text);

}  // namespace board
