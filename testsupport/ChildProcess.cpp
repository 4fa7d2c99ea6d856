/*
 * Starts a program through spawnTied with its output joined to a pipe, and collects what it prints
 * in m_output. Nothing reads that pipe in the background: bytes move only while waitForOutput or
 * one of the wait calls runs, each through readSome. The end of the program is recorded once, by
 * ended(), and the later wait calls and the destructor go by m_ended instead of asking the system
 * again.
 */
#include "testsupport/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "testsupport/TiedSpawn.h"

namespace testsupport {

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
    : ChildProcess(program, arguments, Setup{}) {}

void ChildProcess::writeInput(const std::string& text) {
    // A program that has ended reads nothing more; the test is not to die of it.
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (m_inputFd >= 0 && done < text.size()) {
        ssize_t n = write(m_inputFd, text.data() + done, text.size() - done);
        // An error drops the rest of the text without a report; a short write only moves `done`
        // forward and the loop goes on from there.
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
    // Close-on-exec keeps these descriptors out of the program; the copies spawnTied makes under
    // the standard numbers stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    SpawnSetup spawn{{{pipeFds[1], STDOUT_FILENO}, {pipeFds[1], STDERR_FILENO}}, setup.workingDirectory, false};
    int inputFds[2] = {-1, -1};
    if (setup.input) {
        if (pipe2(inputFds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        spawn.descriptors.emplace_back(inputFds[0], STDIN_FILENO);
    }
    // The child starts as a shell starts a program: without the test's blocked signals, dying of
    // a write to a closed pipe or socket that it does not guard against (the test ignores them:
    // writeInput).
    m_pid = spawnTied(program.string(), arguments, spawn);
    // The test's own copy of the write end has to go, or reading would never meet the end of the
    // output after the program ended.
    close(pipeFds[1]);
    m_fd = pipeFds[0];
    if (setup.input) {
        close(inputFds[0]);
        m_inputFd = inputFds[1];
    }
    if (m_pid < 0) {
        close(m_fd);
        throw std::runtime_error("cannot start " + program.string());
    }
}

ChildProcess::~ChildProcess() {
    closeInput();
    // Once reaped, the number may belong to another process, so it is signalled only before that.
    // The kill comes first so that wait() need not sit out endLimit.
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
    // Searches everything since the start, so text that came before this call counts as well.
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
    // A program killed by SIGKILL (9) gives 128 + 9 = 137, one that exits with 3 gives 3.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Takes what is still in the pipe without waiting for more.
    while (readSome(std::chrono::milliseconds(0))) {
    }
}

int ChildProcess::wait() {
    if (const auto status = wait(endLimit)) return *status;
    ADD_FAILURE() << "the program " << m_pid << " still ran " << endLimit.count()
                  << " ms after the test waited for its end; it was killed. Its output:\n"
                  << m_output;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    ended(status);
    return m_status;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_ended) {
        int status = 0;
        // Asked before the deadline is looked at, so even a time-out of 0 notices a program that
        // has ended.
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
