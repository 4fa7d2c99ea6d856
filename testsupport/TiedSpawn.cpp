#include "testsupport/TiedSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace testsupport {

namespace {

// The file that runs as `program`: itself when it names a folder, else the first in PATH that
// may run.
std::string resolved(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return program;
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void becomeProgram(const char* file, char* const* argv, const SpawnSetup& setup, pid_t parent,
                                int reportFd) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    for (const auto& [from, to] : setup.descriptors) {
        // A descriptor already under its number keeps it, and is only let through the exec.
        if (from == to ? ::fcntl(to, F_SETFD, 0) != 0 : ::dup2(from, to) < 0) break;
    }
    if (setup.quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
    }
    if (setup.workingDirectory.empty() || ::chdir(setup.workingDirectory.c_str()) == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &standard, nullptr);
        ::execve(file, argv, environ);
    }
    const int error = errno;
    [[maybe_unused]] auto written = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

pid_t spawnTied(const std::string& program, const std::vector<std::string>& arguments, const SpawnSetup& setup) {
    const std::string file = resolved(program);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // The child says through this pipe why it could not become the program; it closes unread at
    // the exec.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) becomeProgram(file.c_str(), pointers.data(), setup, parent, report[1]);
    ::close(report[1]);
    int error = pid < 0 ? errno : 0;
    if (pid > 0) {
        ssize_t got = 0;
        while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (got != sizeof error) error = 0;
    }
    ::close(report[0]);
    if (error != 0) {
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        errno = error;
        return -1;
    }
    return pid;
}

}  // namespace testsupport
