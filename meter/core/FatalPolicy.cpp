#include "meter/core/FatalPolicy.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "meter/core/CrashScreen.h"
#include "meter/core/ThreadEnvelope.h"
#include "platform/kernel/Diagnostics.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf8.h"

namespace {
// Library default: throw, so that tests and tools see the stop; the program switches to halt.
std::atomic<FatalPolicy> g_policy{FatalPolicy::throwFatalStop};
}  // namespace

void setFatalPolicy(FatalPolicy policy) { g_policy = policy; }

FatalPolicy fatalPolicy() { return g_policy; }

FatalStop::FatalStop(std::wstring line)
    : std::runtime_error(platform::kernel::toUtf8(line)), m_line(std::move(line)) {}

void fatalBreak(const std::wstring& line) {
    switch (g_policy.load()) {
        case FatalPolicy::abort:
            std::abort();
        case FatalPolicy::throwFatalStop:
            throw FatalStop(line);
        case FatalPolicy::halt:
            break;
    }
    if (IsDebuggerPresent()) {
        // The debugger stops here; should it let the thread go on, the thread stays suspended.
        std::raise(SIGTRAP);
        SuspendThread(GetCurrentThread());
    }
    showCrashScreen(currentThreadName(), EXCEPTION_BREAKPOINT, __builtin_return_address(0));
}
