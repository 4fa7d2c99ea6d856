/*
 * Runs a thread that turns input words into commands and replies. Run takes a word from NextWord,
 * lets Handle answer it, and waits in Pause where Handle asks for that. Window commands are posted
 * by CarryOut, which then waits for the done event. The thread can wait in two ways, so a stop is
 * signalled twice: through the eventfd for poll, and through the stop event for the wait on the
 * window.
 */
#include "tool/app/StdinCommandReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/kernel/Clock.h"
#include "platform/kernel/EscapedText.h"
#include "platform/kernel/Sync.h"
#include "tool/app/CMainFrame.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"

namespace {

const std::string droppedLine =
    "Input line longer than " + std::to_string(StdinWords::maxLine) + " bytes dropped\n";

}  // namespace

// The thread starts in the body, once the handles it uses exist. The stop and ended events are
// manual-reset and stay set; the done event resets itself when a wait takes it, ready for the next
// command.
StdinCommandReader::StdinCommandReader(int fd, HWND frame)
    : m_fd(fd),
      m_frame(frame),
      m_wakeFd(::eventfd(0, EFD_CLOEXEC)),
      m_stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_doneEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_endedEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    m_thread = std::thread([this] {
        Run();
        SetEvent(m_endedEvent.get());
    });
}

StdinCommandReader::~StdinCommandReader() {
    SetEvent(m_stopEvent.get());
    // The counter is never read back, so the eventfd stays readable and later polls see the stop
    // too.
    const std::uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    // Joined before the eventfd is closed, as the thread may still poll it.
    m_thread.join();
    ::close(m_wakeFd);
}

bool StdinCommandReader::HasEnded() const { return WaitForSingleObject(m_endedEvent.get(), 0) == WAIT_OBJECT_0; }

void StdinCommandReader::Run() {
    while (const auto item = NextWord()) {
        if (item->dropped) {
            // Said once; the next line is read at once.
            ostrel::writeStandardOutput(droppedLine);
            continue;
        }
        const After after = Handle(item->word);
        if (after == After::end || (after == After::pause && !Pause())) {
            return;
        }
    }
}

std::optional<StdinWords::Item> StdinCommandReader::NextWord() {
    for (;;) {
        // Queued words go first, so those that Finish adds at the end of input are still handed
        // out before the reader ends.
        if (auto item = m_words.Next()) {
            return item;
        }
        if (m_ended) {
            return std::nullopt;
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        // Looked at before the input, so a stop wins even when bytes are waiting.
        if (fds[1].revents != 0) {
            return std::nullopt;
        }
        const ssize_t n = ::read(m_fd, m_chunk.data(), m_chunk.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n == 0) {
            // The end of input ends a last word without white space after it, and the reader.
            m_words.Finish();
            m_ended = true;
        } else if (n < 0) {
            return std::nullopt;
        } else {
            m_words.Feed(m_chunk.data(), static_cast<std::size_t>(n));
        }
    }
}

StdinCommandReader::After StdinCommandReader::Handle(const std::string& word) {
    using ostrel::writeStandardOutput;
    if (word == "?Completed") {
        writeStandardOutput(CPortMgrDlg::OperationsCompleted() ? "Yes\n" : "No\n");
    } else if (word == "Start") {
        writeStandardOutput("FU-Start\n");
        CarryOut(CMainFrame::stdinStart);
    } else if (word == "Scan") {
        writeStandardOutput("FU-Scan\n");
        CarryOut(CMainFrame::stdinScan);
    } else if (word == "Show") {
        CMainFrame::SetWindowVisible(true);
        writeStandardOutput("FU-Show\n");
        CarryOut(CMainFrame::stdinShow);
    } else if (word == "Hide") {
        writeStandardOutput("FU-Hide\n");
        CMainFrame::SetWindowVisible(false);
        CarryOut(CMainFrame::stdinHide);
    } else if (word == "Exit") {
        // This reply has no line feed, so a program that reads by lines must not wait for one.
        writeStandardOutput("FU-Stop - cinMonitoring Thread closed");
        return After::end;
    } else {
        // Only echoed, control bytes escaped so that they cannot work the terminal: a pause after
        // each word of a long line would hold the commands after it for hours.
        writeStandardOutput(platform::kernel::withControlsEscaped(word) + "\n");
        return After::next;
    }
    return After::pause;
}

void StdinCommandReader::CarryOut(int command) {
    // If the post fails, no message will lead to the done event, so waiting for it would last
    // until a stop.
    if (!PostMessageW(m_frame, ostrel::WM_STDIN_COMMAND, static_cast<WPARAM>(command),
                      reinterpret_cast<LPARAM>(m_doneEvent.get()))) {
        return;
    }
    const HANDLE events[] = {m_doneEvent.get(), m_stopEvent.get()};
    WaitForMultipleObjects(2, events, FALSE, INFINITE);
}

// The wait is a poll on the eventfd with a timeout: 300 ms at scale 1, 150 ms at 0.5. A signal
// that interrupts it starts the full pause again.
bool StdinCommandReader::Pause() {
    // Real time, as Sleep is, scaled as Sleep is; a stop ends it early.
    const int pause = static_cast<int>(300 * platform::kernel::sleepScale());
    pollfd wake{m_wakeFd, POLLIN, 0};
    while (::poll(&wake, 1, pause) < 0 && errno == EINTR) {
    }
    return wake.revents == 0;
}
