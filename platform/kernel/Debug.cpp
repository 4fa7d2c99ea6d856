/*
 * Sends debug text, formatted or plain, to one process-wide sink, or to standard error while none
 * is installed. Writing and replacing the sink take the same lock, so a replaced sink is no longer
 * running once setDebugSink() returns. DebugCapture relies on this when it ends.
 */
#include "platform/kernel/Debug.h"

#include <cstdarg>
#include <cstdio>

#include "platform/kernel/Format.h"
#include "platform/kernel/Utf8.h"

namespace platform::kernel {

namespace {

struct SinkState {
    std::mutex mutex;
    DebugSink sink;
};

SinkState& sinkState() {
    static SinkState state;
    return state;
}

void writeToStandardError(std::wstring_view text) {
    std::string bytes = toUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void debugWrite(std::wstring_view text) {
    auto& state = sinkState();
    // The lock also keeps the texts of different threads from interleaving.
    std::lock_guard lock(state.mutex);
    if (state.sink) {
        // The sink runs under a lock that is not recursive, so it must not write debug output or
        // install a sink itself.
        state.sink(text);
    } else {
        writeToStandardError(text);
    }
}

DebugSink setDebugSink(DebugSink sink) {
    auto& state = sinkState();
    std::lock_guard lock(state.mutex);
    std::swap(state.sink, sink);
    return sink;
}

DebugCapture::DebugCapture() {
    m_previous = setDebugSink([this](std::wstring_view text) {
        std::lock_guard lock(m_mutex);
        m_text += text;
    });
}

// Each capture puts back the sink it found, so overlapping captures must end in the reverse order
// of their start.
DebugCapture::~DebugCapture() { setDebugSink(std::move(m_previous)); }

std::wstring DebugCapture::text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

bool DebugCapture::contains(std::wstring_view part) const { return count(part) > 0; }

std::size_t DebugCapture::count(std::wstring_view part) const {
    std::lock_guard lock(m_mutex);
    std::size_t found = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (auto pos = m_text.find(part); pos != std::wstring::npos; pos = m_text.find(part, pos + 1)) {
        ++found;
    }
    return found;
}

void DebugCapture::clear() {
    std::lock_guard lock(m_mutex);
    m_text.clear();
}

}  // namespace platform::kernel

void NKDbgPrintfW(LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = platform::kernel::vformatW(format, args);
    va_end(args);
    platform::kernel::debugWrite(text);
}

void OutputDebugStringW(LPCWSTR text) { platform::kernel::debugWrite(text ? text : L""); }
