/*
 * Sends text to standard output or, while a capture is on, into a list in memory. One mutex guards
 * the write loop and the capture state, so one text is finished before another thread's begins.
 * Creating a capture empties the list and destroying it drops list and watcher, so results have to
 * be read before then.
 */
#include "tool/app/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace ostrel {

namespace {

struct Output {
    std::mutex lock;
    bool capturing = false;
    std::vector<std::string> captured;
    StandardOutputCapture::Watcher watcher;
};

Output& output() {
    static Output instance;
    return instance;
}

}  // namespace

void writeStandardOutput(const std::string& text) {
    auto& out = output();
    std::lock_guard lock(out.lock);
    if (out.capturing) {
        out.captured.push_back(text);
        // Runs with the non-recursive lock held, so a watcher must not write output or read the
        // capture itself.
        if (out.watcher) out.watcher(text);
        return;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text; the loop goes on from there, still under the lock.
        ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // a reader that went away loses the rest
        }
        done += static_cast<std::size_t>(n);
    }
}

StandardOutputCapture::StandardOutputCapture(Watcher watcher) {
    std::lock_guard lock(output().lock);
    output().capturing = true;
    output().captured.clear();
    output().watcher = std::move(watcher);
}

StandardOutputCapture::~StandardOutputCapture() {
    std::lock_guard lock(output().lock);
    output().capturing = false;
    output().captured.clear();
    output().watcher = nullptr;
}

std::vector<std::string> StandardOutputCapture::Lines() const {
    std::lock_guard lock(output().lock);
    return output().captured;
}

std::string StandardOutputCapture::Text() const {
    std::string text;
    for (const auto& line : Lines()) {
        text += line;
    }
    return text;
}

void StandardOutputCapture::Clear() {
    std::lock_guard lock(output().lock);
    output().captured.clear();
}

}  // namespace ostrel
