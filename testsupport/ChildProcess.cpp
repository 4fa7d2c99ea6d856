#include "testsupport/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace testsupport {

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
    : ChildProcess(program, arguments, Setup{}) {}

void ChildProcess::writeInput(const std::string& text) {
    // A program that has ended reads nothing more; the test is not to die of it.
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (m_inputFd >= 0 && done < text.size()) {
        ssize_t n = write(m_inputFd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void ChildProcess::closeInput() {
    if (m_inputFd >= 0) {
        close(m_inputFd);
        m_inputFd = -1;
    }
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const Setup& setup) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    int inputFds[2] = {-1, -1};
    if (setup.input) {
        if (pipe2(inputFds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
    }
    if (!setup.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, setup.workingDirectory.c_str());
    }
    // The child must not inherit the test's blocked signals, nor the broken pipes the test
    // ignores (writeInput): it starts as a shell starts a program, dying of a write to a closed
    // pipe or socket that it does not guard against.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int error = posix_spawn(&m_pid, program.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeFds[1]);
    m_fd = pipeFds[0];
    if (setup.input) {
        close(inputFds[0]);
        m_inputFd = inputFds[1];
    }
    if (error != 0) {
        close(m_fd);
        throw std::runtime_error("cannot start " + program.string());
    }
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (!m_ended) {
        kill(m_pid, SIGKILL);
        wait();
    }
    close(m_fd);
}

bool ChildProcess::readSome(std::chrono::milliseconds timeout) {
    pollfd fd{m_fd, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    char buffer[4096];
    ssize_t got = read(m_fd, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    m_output.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_output.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(left)) {
            return m_output.find(text) != std::string::npos;
        }
    }
    return true;
}

void ChildProcess::signal(int number) { kill(m_pid, number); }

void ChildProcess::ended(int status) {
    m_ended = true;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    while (readSome(std::chrono::milliseconds(0))) {
    }
}

int ChildProcess::wait() {
    if (!m_ended) {
        int status = 0;
        waitpid(m_pid, &status, 0);
        ended(status);
    }
    return m_status;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_ended) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            ended(status);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        } else {
            // Keeps the output pipe from filling up while the program ends.
            readSome(std::chrono::milliseconds(5));
        }
    }
    return m_status;
}

}  // namespace testsupport
