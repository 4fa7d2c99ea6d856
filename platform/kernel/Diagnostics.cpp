/*
 * Answers debugger, thread and memory queries from the host's /proc and from sysinfo. A thread
 * walk starts by listing the task ids once into a snapshot object held behind a handle; the First
 * and Next calls then share one routine that advances the cursor stored in that object. Two
 * atomics let other code override the debugger answer and the available memory figure, and the
 * query functions look at them on each call.
 */
#include "platform/kernel/Diagnostics.h"
#include "platform/kernel/FixedMemoryFigure.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/Handles.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Threads.h"

using namespace platform::kernel;

namespace {

// The ids are copied when the snapshot is made, so threads that start or end later do not change a
// walk. The cursor lives here, so walks through the same handle share one position.
class ThreadSnapshot final : public KernelObject {
public:
    std::vector<DWORD> threadIds;
    std::size_t next = 0;
};

// Checks the handle and the entry before touching the cursor, so a rejected call does not lose the
// caller's place. An empty or finished list gives FALSE with ERROR_NO_MORE_ITEMS.
BOOL fillEntry(HANDLE handle, LPTHREADENTRY32 entry, bool first) {
    auto snapshot = lookupHandleAs<ThreadSnapshot>(handle);
    if (!snapshot || entry == nullptr || entry->dwSize < sizeof(THREADENTRY32)) {
        SetLastError(snapshot ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (first) {
        snapshot->next = 0;
    }
    if (snapshot->next >= snapshot->threadIds.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    // Clearing the entry also wipes dwSize, so the caller's value is kept aside and put back; it
    // may be larger than the struct.
    DWORD size = entry->dwSize;
    *entry = THREADENTRY32{};
    entry->dwSize = size;
    entry->cntUsage = 1;
    entry->th32ThreadID = snapshot->threadIds[snapshot->next++];
    entry->th32OwnerProcessID = GetCurrentProcessId();
    entry->th32CurrentProcessID = GetCurrentProcessId();
    entry->tpBasePri = THREAD_PRIORITY_NORMAL;
    return TRUE;
}

// Bit 32 set: a fixed figure in the low 32 bits.
std::atomic<std::uint64_t> fixedAvailableMemory{0};
// Lies just outside the DWORD range, so a fixed figure of 0 (stored as 0x100000000) differs from
// no figure (stored as 0). Flag and figure share one atomic, so a reader gets a matching pair.
constexpr std::uint64_t fixedFlag = std::uint64_t{1} << 32;

FILETIME fileTimeFrom(std::uint64_t hundredNs) {
    return FILETIME{static_cast<DWORD>(hundredNs), static_cast<DWORD>(hundredNs >> 32)};
}

// Thread id named by a handle: a thread handle of ours, or a thread id passed in its place.
DWORD threadIdOf(HANDLE handle) {
    if (handle == GetCurrentThread()) {
        return GetCurrentThreadId();
    }
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
}

}  // namespace

namespace {
// -1: the process's own status; 0 or 1: the forced answer.
std::atomic<int> forcedDebugger{-1};
}  // namespace

void platform::kernel::forceRemoteDebugger(std::optional<bool> present) {
    // A present value of false stores 0, which still forces an answer; only std::nullopt stores -1
    // and brings back the /proc lookup.
    forcedDebugger = present ? (*present ? 1 : 0) : -1;
}

// The process handle is ignored: the answer is about the calling process. If the status file
// cannot be read or has no tracer line, the answer stays FALSE and the call still succeeds.
BOOL CheckRemoteDebuggerPresent(HANDLE, BOOL* present) {
    if (present == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (const int forced = forcedDebugger; forced >= 0) {
        *present = forced;
        return TRUE;
    }
    *present = FALSE;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is 10 characters long, so the number is read from offset 10; std::stol skips
        // the blank space before it. A tracer id of 0 means that nothing is tracing the process.
        if (line.rfind("TracerPid:", 0) == 0) {
            *present = std::stol(line.substr(10)) != 0 ? TRUE : FALSE;
            break;
        }
    }
    return TRUE;
}

BOOL IsDebuggerPresent() {
    BOOL present = FALSE;
    CheckRemoteDebuggerPresent(GetCurrentProcess(), &present);
    return present;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    if ((flags & TH32CS_SNAPTHREAD) == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<ThreadSnapshot>();
    // With an error code, a directory that cannot be opened gives an empty range instead of an
    // exception, so the failure is checked after the loop.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        snapshot->threadIds.push_back(static_cast<DWORD>(std::stoul(task.path().filename())));
    }
    if (error) {
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    // Directory order is not specified; sorting makes the walk go by rising thread id.
    std::sort(snapshot->threadIds.begin(), snapshot->threadIds.end());
    return makeHandle(std::move(snapshot));
}

BOOL Thread32First(HANDLE snapshot, LPTHREADENTRY32 entry) { return fillEntry(snapshot, entry, true); }

BOOL Thread32Next(HANDLE snapshot, LPTHREADENTRY32 entry) { return fillEntry(snapshot, entry, false); }

BOOL CloseToolhelp32Snapshot(HANDLE snapshot) { return CloseHandle(snapshot); }

BOOL GetThreadTimes(HANDLE thread, LPFILETIME creationTime, LPFILETIME exitTime,
                    LPFILETIME kernelTime, LPFILETIME userTime) {
    DWORD tid = threadIdOf(thread);
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Fields after the command name (which may hold blanks) start at the last ')'.
    auto close = text.rfind(')');
    if (close == std::string::npos) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    // Skips the ')' and the blank after it, so values[0] is field 3 of the line and field n is
    // values[n - 3].
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> values;
    for (std::string field; fields >> field;) {
        values.push_back(field);
    }
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    if (values.size() < 13) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    const std::uint64_t ticksPerSecond = static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
    // Multiplies before dividing to keep fractions of a second: 150 ticks at 100 per second give
    // 15000000 units, which is 1.5 s.
    auto toHundredNs = [&](const std::string& ticks) {
        return std::stoull(ticks) * 10000000ULL / ticksPerSecond;
    };
    if (creationTime) *creationTime = fileTimeFrom(0);
    if (exitTime) *exitTime = fileTimeFrom(0);
    if (userTime) *userTime = fileTimeFrom(toHundredNs(values[11]));
    if (kernelTime) *kernelTime = fileTimeFrom(toHundredNs(values[12]));
    return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
    struct sysinfo info {};
    sysinfo(&info);
    const std::uint64_t unit = info.mem_unit;
    // Caps rather than truncates: 6 GiB reads as 0xFFFFFFFF, where a plain cast would leave 2 GiB.
    auto clamp = [](std::uint64_t bytes) {
        return static_cast<DWORD>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
    };
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwTotalPhys = clamp(info.totalram * unit);
    const std::uint64_t fixed = fixedAvailableMemory.load();
    // The cast drops the flag bit and leaves the fixed figure.
    status->dwAvailPhys = (fixed & fixedFlag) ? static_cast<DWORD>(fixed) : clamp(info.freeram * unit);
    status->dwTotalPageFile = clamp(info.totalswap * unit);
    status->dwAvailPageFile = clamp(info.freeswap * unit);
    // The virtual figures repeat the physical ones, so a fixed available figure shows up here too.
    status->dwTotalVirtual = status->dwTotalPhys;
    status->dwAvailVirtual = status->dwAvailPhys;
    // Worked out from the host's own figures even when the available memory is fixed. With 1000
    // units in total and 250 free it gives 100 - 25 = 75.
    status->dwMemoryLoad =
        info.totalram ? static_cast<DWORD>(100 - info.freeram * 100 / info.totalram) : 0;
}

namespace platform::kernel {

void fixAvailableMemory(std::optional<DWORD> bytes) {
    fixedAvailableMemory.store(bytes ? (fixedFlag | *bytes) : 0);
}

}  // namespace platform::kernel
