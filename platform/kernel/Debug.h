#pragma once
// Debug output. Every line goes to one thread-safe sink: standard error in the program, a buffer
// that tests read. Many behaviours of the system are visible only as debug lines, so the texts are
// kept exactly (CR LF included).

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/kernel/WinTypes.h"

void NKDbgPrintfW(LPCWSTR format, ...);
void OutputDebugStringW(LPCWSTR text);

namespace platform::kernel {

using DebugSink = std::function<void(std::wstring_view text)>;

// Writes formatted text to the sink (what NKDbgPrintfW does after formatting).
void debugWrite(std::wstring_view text);
// Installs a sink (an empty function restores standard error); returns the previous one.
DebugSink setDebugSink(DebugSink sink);

// Collects the debug output for the life of the scope (and restores the previous sink after).
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::wstring text() const;
    bool contains(std::wstring_view part) const;
    // Number of times `part` occurs.
    std::size_t count(std::wstring_view part) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::wstring m_text;
    DebugSink m_previous;
};

}  // namespace platform::kernel
