#pragma once
// A named pipe (FIFO) through which a person or a test drives a simulator while the program runs
// (`echo "replug 1.2" > DIR/usb-world`): each line written to it is handed to a callback, one
// at a time, on a thread of its own.
//
// The pipe is made with the user's rights alone (0600); a pipe left at the path by an earlier run
// is taken over, anything else there is left alone and refused. The reader holds a writing end
// itself, so writers may come and go. A line longer than 256 bytes is handed over cut to 257
// bytes, longer than any line the callback takes, so that it is refused whole, never carried out
// in part. The pipe is removed when the object goes; the callback is not called after that.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace sim::usb {

class ControlPipe {
public:
    using LineHandler = std::function<void(const std::string& line)>;
    static constexpr std::size_t maxLine = 256;

    // The running pipe, or null with the reason in `error`.
    static std::unique_ptr<ControlPipe> open(const std::filesystem::path& path, LineHandler handler,
                                             std::string& error);
    ~ControlPipe();
    ControlPipe(const ControlPipe&) = delete;
    ControlPipe& operator=(const ControlPipe&) = delete;

private:
    ControlPipe(std::filesystem::path path, int pipe, int wake, LineHandler handler);
    void run();
    // Hands over the whole lines of what was read; keeps the rest for the next read.
    void take(const char* bytes, std::size_t count);

    const std::filesystem::path m_path;
    const int m_pipe;
    const int m_wake;
    const LineHandler m_handler;
    std::string m_pending;
    std::thread m_thread;
};

}  // namespace sim::usb
