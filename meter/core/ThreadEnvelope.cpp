#include "meter/core/ThreadEnvelope.h"

#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "meter/core/CrashScreen.h"
#include "meter/core/FatalPolicy.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Diagnostics.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf8.h"

namespace {

thread_local const wchar_t* t_threadName = L"?";

DWORD exceptionCodeOf(int signal) {
    switch (signal) {
        case SIGFPE:
            return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case SIGILL:
            return EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGBUS:
            return EXCEPTION_DATATYPE_MISALIGNMENT;
        default:
            return EXCEPTION_ACCESS_VIOLATION;
    }
}

const void* faultingInstruction(const siginfo_t* info, const void* context) {
#if defined(__x86_64__)
    if (context != nullptr) {
        auto* uc = static_cast<const ucontext_t*>(context);
        return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
    }
#elif defined(__aarch64__)
    if (context != nullptr) {
        auto* uc = static_cast<const ucontext_t*>(context);
        return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
    }
#endif
    return info->si_addr;
}

void onCrashSignal(int signal, siginfo_t* info, void* context) {
    if (IsDebuggerPresent()) {
        // Let the fault happen again with the default action, so that the debugger sees it.
        ::signal(signal, SIG_DFL);
        return;
    }
    DWORD code = exceptionCodeOf(signal);
    const void* address = faultingInstruction(info, context);
    if (fatalPolicy() == FatalPolicy::halt) {
        showCrashScreen(currentThreadName(), code, address);
    }
    // A test policy cannot throw out of a signal handler: print the crash line and halt here.
    platform::kernel::debugWrite(crashScreenText(currentThreadName(), code, address) + L"\r\n");
    if (fatalPolicy() == FatalPolicy::abort) {
        std::abort();
    }
    Sleep(INFINITE);
}

// A crash from a stack overflow needs a stack of its own to run on.
class AlternateSignalStack {
public:
    // Left as it comes: zero-filled, its pages were faulted in at every thread's start, for a
    // stack that serves only a crash.
    AlternateSignalStack() : m_memory(std::make_unique_for_overwrite<char[]>(size)) {
        stack_t stack{};
        stack.ss_sp = m_memory.get();
        stack.ss_size = size;
        sigaltstack(&stack, &m_previous);
    }
    ~AlternateSignalStack() { sigaltstack(&m_previous, nullptr); }
    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

private:
    static constexpr std::size_t size = 64 * 1024;
    std::unique_ptr<char[]> m_memory;
    stack_t m_previous{};
};

}  // namespace

const wchar_t* currentThreadName() { return t_threadName; }

DWORD runThreadEnvelope(const wchar_t* name, const std::function<DWORD()>& body) {
    t_threadName = name;
    // The main thread's name is the process's, as ps and pgrep show it: it keeps the program's.
    if (::gettid() != ::getpid()) {
        const std::string hostName = platform::kernel::toUtf8(name).substr(0, 15);
        pthread_setname_np(pthread_self(), hostName.c_str());
    }
    NKDbgPrintfW(L"Thread '%s' (0x%x)\r\n", name, GetCurrentThreadId());
    AlternateSignalStack signalStack;
    try {
        return body();
    } catch (const FatalStop&) {
        // A test policy stopped the thread; its line is printed already.
        return crashedThreadExitCode;
    } catch (...) {
        if (IsDebuggerPresent()) {
            throw;
        }
        try {
            showCrashScreen(name, EXCEPTION_CPP, nullptr);
        } catch (const FatalStop&) {
        }
        return crashedThreadExitCode;
    }
}

void installCrashHandlers() {
    struct sigaction action {};
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGFPE, SIGILL, SIGBUS}) {
        sigaction(signal, &action, nullptr);
    }
}
