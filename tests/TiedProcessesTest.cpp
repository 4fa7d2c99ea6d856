// What a test starts ends with it, also when the test is killed at its time limit: a killed test
// leaves no program and no X server running.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "testsupport/ChildProcess.h"
#include "testsupport/XvfbDisplay.h"

namespace {

// Whether the process runs (a process that ended is gone, or a zombie until its parent reaps it).
bool runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    return stat >> number >> name >> state && state != "Z";
}

TEST(TiedProcesses, AKilledTestLeavesNothingItStartedRunning) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // The test that is killed: it starts a program and an X server, says their numbers, and
        // waits.
        ::close(report[0]);
        testsupport::ChildProcess program("/bin/sleep", {"600"});
        testsupport::XvfbDisplay display;
        const pid_t pids[2] = {program.pid(), display.running() ? display.pid() : -1};
        if (::write(report[1], pids, sizeof pids) != sizeof pids) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t pids[2] = {-1, -1};
    const ssize_t got = ::read(report[0], pids, sizeof pids);
    ::close(report[0]);
    ::kill(test, SIGKILL);
    ::waitpid(test, nullptr, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof pids)) << "the killed test never said what it started";
    ASSERT_GT(pids[1], 0) << "no X server could be started";
    for (const pid_t pid : pids) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (runs(pid) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(runs(pid)) << "process " << pid << " outlived the test that started it";
        if (runs(pid)) ::kill(pid, SIGKILL);
    }
}

}  // namespace
