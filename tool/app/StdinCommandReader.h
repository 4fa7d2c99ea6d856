#pragma once
// The thread that reads commands from standard input, one white-space separated word at a time,
// and answers on standard output, so that another program can drive the tool. A line longer than
// StdinWords::maxLine is dropped whole with one line that says so. "Start", "Scan", "Show" and
// "Hide" are carried out by the main window on the user-interface thread before the next word is
// read; "?Completed" answers whether a panel has completed its operations; "Exit" ends the
// reader. A pause follows each of these words; other words are only echoed, at once. The end of
// input, or a read error, ends the reader quietly as "Exit" does but writes nothing. It never
// spins, and stopping it never waits for input.

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/UniqueHandle.h"
#include "platform/user/Windows.h"
#include "tool/app/StdinWords.h"

class StdinCommandReader {
public:
    // Starts reading `fd` for the window `frame` (the main window).
    StdinCommandReader(int fd, HWND frame);
    // Stops the thread, wherever it waits, and joins it.
    ~StdinCommandReader();
    StdinCommandReader(const StdinCommandReader&) = delete;
    StdinCommandReader& operator=(const StdinCommandReader&) = delete;

    // The thread has ended ("Exit", end of input or a stop).
    bool HasEnded() const;

private:
    void Run();
    // The next word or drop; none at the end of input, on a read error or when stopped.
    std::optional<StdinWords::Item> NextWord();
    // What follows a word: the next one at once, the pause between commands, or the reader's end.
    enum class After { next, pause, end };
    After Handle(const std::string& word);
    // Hands a command to the window and waits until it was carried out (or the reader stops).
    void CarryOut(int command);
    // Waits the pause between words; false when stopped meanwhile.
    bool Pause();

    const int m_fd;
    const HWND m_frame;
    int m_wakeFd = -1;
    platform::UniqueHandle<> m_stopEvent;
    platform::UniqueHandle<> m_doneEvent;
    platform::UniqueHandle<> m_endedEvent;
    StdinWords m_words;
    std::vector<char> m_chunk = std::vector<char>(64 * 1024);
    bool m_ended = false;
    std::thread m_thread;
};
