/*
 * Plays key presses and waits, read as text lines from standard input or a file, as keyboard input
 * on a thread of its own. open picks the source and start launches the thread, where run takes
 * each line from nextLine, has parse turn it into a step and carries the step out. The destructor
 * stops the thread through a pipe that is polled next to the input and during each hold or wait,
 * so neither a silent input nor a long pause holds it up.
 */
#include "meter/app/KeyScript.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "meter/ui/Keys.h"
#include "platform/kernel/Utf8.h"
#include "platform/user/Windows.h"

namespace {

constexpr std::chrono::milliseconds defaultHold{100};

// A whole number of milliseconds and nothing after it.
std::optional<std::chrono::milliseconds> readMilliseconds(std::istringstream& words) {
    long long value = 0;
    std::string rest;
    // The second read must fail, or something follows the number: "250" gives 250 ms, while
    // "250ms", "250 x", "-5" and an empty text give nothing.
    if (!(words >> value) || value < 0 || (words >> rest)) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(value);
}

}  // namespace

std::unique_ptr<KeyScript> KeyScript::open(const std::string& source, std::string& error) {
    if (source == "-") {
        // Standard input belongs to the process, so it is marked as not owned and the destructor
        // leaves it open.
        return std::unique_ptr<KeyScript>(new KeyScript(STDIN_FILENO, false));
    }
    const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    // A folder opens, but reading it fails.
    struct stat file {};
    if (input >= 0 && ::fstat(input, &file) == 0 && !S_ISDIR(file.st_mode)) {
        return std::unique_ptr<KeyScript>(new KeyScript(input, true));
    }
    if (input >= 0) {
        ::close(input);
        // Opening a folder succeeds and leaves no error to report, so one is set by hand. It comes
        // after the close, which may change errno itself.
        errno = EISDIR;
    }
    error = "cannot read keys from '" + source + "': " + std::strerror(errno);
    return nullptr;
}

KeyScript::KeyScript(int input, bool ownsInput) : m_input(input), m_ownsInput(ownsInput) {}

void KeyScript::start() {
    // Without the pipe the thread could not be told to stop, so it isn't started and no keys are
    // played.
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        return;
    }
    m_thread = std::thread([this] { run(); });
}

KeyScript::~KeyScript() {
    // The order matters: the thread uses both the pipe and the input until it is joined, so the
    // descriptors are closed only afterwards. If no thread was started, there is nothing to stop.
    if (m_thread.joinable()) {
        const char stop = 'q';
        [[maybe_unused]] auto written = ::write(m_stopPipe[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : m_stopPipe) {
        if (fd >= 0)
            ::close(fd);
    }
    if (m_ownsInput && m_input >= 0) {
        ::close(m_input);
    }
}

KeyScript::Step KeyScript::parse(const std::string& text) {
    std::string line = text;
    // nextLine cuts at the line feed only, so a file with Windows line ends leaves a carriage
    // return here.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) {
        return std::monostate();  // an empty line
    }
    if (first == "wait") {
        if (const auto duration = readMilliseconds(words)) {
            return Pause{*duration};
        }
    } else if (const std::optional<int> key =
                   Ui::keyIndexFromName(platform::kernel::fromUtf8(first))) {
        std::string rest;
        std::getline(words, rest);
        // A name alone, even with blanks after it, is held for the default time; with a number
        // after it, such as 500, it is held for that many milliseconds.
        if (rest.find_first_not_of(" \t") == std::string::npos) {
            return Press{*key, defaultHold};
        }
        std::istringstream hold(rest);
        if (const auto duration = readMilliseconds(hold)) {
            return Press{*key, *duration};
        }
    }
    // A bad duration also ends up here. The line becomes an empty step, which run passes over, so
    // the script goes on with the next one.
    std::fprintf(stderr, "veltrix: unknown key '%s'\n", line.c_str());
    return std::monostate();
}

void KeyScript::run() {
    std::string line;
    while (nextLine(line)) {
        const Step step = parse(line);
        if (const auto* keyPress = std::get_if<Press>(&step)) {
            press(*keyPress);
        } else if (const auto* wait = std::get_if<Pause>(&step)) {
            if (!pause(wait->duration)) {
                return;
            }
        }
    }
}

bool KeyScript::nextLine(std::string& line) {
    for (;;) {
        // One read can bring several lines; those already buffered are handed out before the input
        // is polled again.
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        pollfd fds[2] = {{m_input, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        // The stop is looked at before the input, so it wins when both are ready.
        if (fds[1].revents) {
            return false;
        }
        char buffer[256];
        const ssize_t count = ::read(m_input, buffer, sizeof buffer);
        if (count <= 0) {
            // The end of the input: a last line without its line end still counts.
            if (m_pending.empty()) {
                return false;
            }
            // The swap leaves the caller's previous line in the buffer, and without the clear it
            // would be played again.
            line.swap(m_pending);
            m_pending.clear();
            return true;
        }
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }
}

bool KeyScript::pause(std::chrono::milliseconds duration) {
    pollfd stop{m_stopPipe[0], POLLIN, 0};
    // Zero means that the full time passed without a stop. The stop byte is never read from the
    // pipe, so once it is written each later poll returns at once.
    return ::poll(&stop, 1, static_cast<int>(duration.count())) == 0;
}

void KeyScript::press(const Press& keyPress) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = Ui::keyVirtualKeys[static_cast<std::size_t>(keyPress.keyIndex)];
    SendInput(1, &input, sizeof input);
    pause(keyPress.hold);
    // The key comes up even when the program stops meanwhile, so that no key stays down.
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}
