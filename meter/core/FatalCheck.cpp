/*
 * Turns failed checks into one line of debug output and then ends the normal flow of the calling
 * thread. The fail, check and report functions differ in the text they format; their failures meet
 * in stop(), which prints the line and passes it to fatalBreak(), where the active policy decides
 * what follows. traceMessage() alone prints and returns.
 */
#include "meter/core/FatalCheck.h"

#include <boost/assert.hpp>

#include "meter/core/FatalPolicy.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Threads.h"

using platform::kernel::debugWrite;
using platform::kernel::formatW;

namespace {

// Prints the line, breaks, and suspends the thread should execution continue past the break.
[[noreturn]] void stop(const std::wstring& line) {
    // Printed first, because fatalBreak() does not return: it may throw, abort or halt.
    debugWrite(line);
    fatalBreak(line);
}

}  // namespace

void failWin32Result(const char* expression, const char* file, int line) {
    // The error code is read while the line is being built, before the debug output could make
    // system calls that change it.
    stop(formatW(L"FAILED: '%hs' == 0 with GetLastError() == %u in '%hs' at line %d\r\n", expression,
                 GetLastError(), file, line));
}

void failWin32Handle(const char* expression, const char* file, int line) {
    stop(formatW(L"FAILED: '%hs' == INVALID_HANDLE_VALUE with GetLastError() == %u in '%hs' at line %d\r\n",
                 expression, GetLastError(), file, line));
}

void failWin32Wait(const char* expression, const char* file, int line) {
    stop(formatW(L"FAILED: '%hs' == WAIT_FAILED with GetLastError() == %u in '%hs' at line %d\r\n",
                 expression, GetLastError(), file, line));
}

HANDLE checkWin32Handle(HANDLE handle, const char* expression, const char* file, int line) {
    // Only INVALID_HANDLE_VALUE counts as failure here; a null handle passes through, so calls
    // that fail with null belong in checkWin32Result().
    if (handle == INVALID_HANDLE_VALUE) {
        failWin32Handle(expression, file, line);
    }
    return handle;
}

DWORD checkWin32Wait(DWORD result, const char* expression, const char* file, int line) {
    // A timeout is no failure: WAIT_TIMEOUT goes back to the caller like a signalled result.
    if (result == WAIT_FAILED) {
        failWin32Wait(expression, file, line);
    }
    return result;
}

void checkCondition(bool condition, const char* text, const char* file, int line) {
    if (!condition) {
        stop(formatW(L"FAILED: '%hs' == false in '%hs' at line %d\r\n", text, file, line));
    }
}

void reportFailure(const char* text, const char* file, int line) {
    stop(formatW(L"FAILED: %hs in '%hs' at line %d\r\n", text, file, line));
}

void reportWin32Failure(const char* expression, const char* file, int line) {
    stop(formatW(L"FAILED: %hs with GetLastError() == %u in '%hs' at line %d\r\n", expression,
                 GetLastError(), file, line));
}

void traceMessage(const char* text, const char* file, int line) {
    debugWrite(formatW(L"MESSAGE: %hs in '%hs' at line %d\r\n", text, file, line));
}

// Every library assertion of the program ends here (BOOST_ENABLE_ASSERT_HANDLER).
namespace boost {
void assertion_failed(char const* expression, char const* function, char const* file, long line) {
    stop(formatW(L"ASSERT: '%hs' is false in '%hs' in '%hs' at line %ld\r\n", expression, function,
                 file, static_cast<LONG>(line)));
}

void assertion_failed_msg(char const* expression, char const* message, char const* function,
                          char const* file, long line) {
    // The message is dropped, so both kinds of assertion print the same line.
    assertion_failed(expression, function, file, line);
}
}  // namespace boost
