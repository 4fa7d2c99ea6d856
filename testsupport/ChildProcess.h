#pragma once
// A program started by a test, with its standard output and error read through pipes, so that
// end-to-end tests can wait for the lines a program prints and end it with a signal; its standard
// input is a pipe the test writes to.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads output (standard output and error together) until `text` has appeared or the
    // program ended or the time-out passed; true when it appeared.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::string output() const { return m_output; }

    // Writes to the program's standard input; false when it no longer reads it.
    bool writeInput(const std::string& text);
    // Ends the program's standard input.
    void closeInput();

    void signal(int number);
    // Waits for the end and returns the exit status (128 + signal when killed by one).
    int wait();

private:
    bool readSome(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_fd = -1;
    int m_input = -1;
    std::string m_output;
    bool m_ended = false;
    int m_status = 0;
};

}  // namespace testsupport
