#pragma once
// Starts a program for a test, tied to it: the program is killed when the thread that started it
// ends, also when the test itself is killed at its time limit, so that nothing a test starts
// outlives it. (A program that changes its user, as setpriv does, unties itself.)

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct SpawnSetup {
    // Descriptors of the test given to the program under other numbers: {test's, program's}.
    std::vector<std::pair<int, int>> descriptors;
    // Its current directory (empty: the test's).
    std::filesystem::path workingDirectory;
    // Its standard error goes nowhere.
    bool quiet = false;
};

// The program's process id; -1 with errno set when it cannot be started. A program named without
// a folder is looked up in PATH. It starts with no signal blocked and SIGPIPE at its default.
pid_t spawnTied(const std::string& program, const std::vector<std::string>& arguments, const SpawnSetup& setup);

}  // namespace testsupport
