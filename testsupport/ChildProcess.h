#pragma once
// A program started by a test, with its standard output and error read through pipes, so that
// end-to-end tests can wait for the lines a program prints and end it with a signal. The program
// ends with the test (TiedSpawn).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // How the program is started beside its arguments.
    struct Setup {
        // Its current directory (empty: the test's).
        std::filesystem::path workingDirectory;
        // Its standard input is a pipe the test writes to (else the test's own).
        bool input = false;
    };

    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const Setup& setup);
    // With Setup::input: writes to the program's standard input, or ends it.
    void writeInput(const std::string& text);
    void closeInput();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads output (standard output and error together) until `text` has appeared or the
    // program ended or the time-out passed; true when it appeared.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::string output() const { return m_output; }

    void signal(int number);
    // Waits for the end and returns the exit status (128 + signal when killed by one). A program
    // that has not ended after `endLimit` fails the test, naming it, and is killed.
    int wait();
    static constexpr std::chrono::milliseconds endLimit{90000};
    // The same, or nothing when the program still runs after `timeout` (it is left running).
    std::optional<int> wait(std::chrono::milliseconds timeout);
    pid_t pid() const { return m_pid; }

private:
    bool readSome(std::chrono::milliseconds timeout);
    void ended(int status);

    pid_t m_pid = -1;
    int m_fd = -1;
    int m_inputFd = -1;
    std::string m_output;
    bool m_ended = false;
    int m_status = 0;
};

}  // namespace testsupport
