#pragma once
// Key presses read from a file or standard input, one per line, pressed through SendInput as the
// keypad would: a key's script name ("SoftKey1" ... "SoftKey4", "Up", "Down", "Left", "Right",
// "Enter", "Power"), optionally followed by how long it is held in milliseconds (100 when left
// out); "wait MS" pauses. An unknown line is reported and skipped. Once started it runs on a thread
// of its own, on real time, beside or instead of a window's keyboard, until the input ends or it
// is destroyed.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

class KeyScript {
public:
    // One line: a key held for a time, a pause, or nothing (an empty or unknown line).
    struct Press {
        int keyIndex;
        std::chrono::milliseconds hold;
    };
    struct Pause {
        std::chrono::milliseconds duration;
    };
    using Step = std::variant<std::monostate, Press, Pause>;

    // "-" reads standard input. Null, with `error` set ("cannot read keys from 'FILE': REASON"),
    // for a file that cannot be read, so that the program can refuse it before it makes anything.
    static std::unique_ptr<KeyScript> open(const std::string& source, std::string& error);
    ~KeyScript();
    KeyScript(const KeyScript&) = delete;
    KeyScript& operator=(const KeyScript&) = delete;

    // Reads one line; an unknown one prints "veltrix: unknown key '<line>'".
    static Step parse(const std::string& line);

    // Starts pressing the keys.
    void start();

private:
    KeyScript(int input, bool ownsInput);
    void run();
    // Reads the next line; false at the end of the input or when stopped.
    bool nextLine(std::string& line);
    // Waits; false when stopped meanwhile.
    bool pause(std::chrono::milliseconds duration);
    void press(const Press& press);

    int m_input = -1;
    bool m_ownsInput = false;
    int m_stopPipe[2] = {-1, -1};
    std::string m_pending;
    std::thread m_thread;
};
