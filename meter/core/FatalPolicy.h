#pragma once
// What a fatal check does after it printed its line. In the program the failing thread shows the
// crash screen and halts (the instrument has no recovery path); tests switch to aborting (death
// tests) or to throwing FatalStop so that they can assert the exact line.

#include <stdexcept>
#include <string>

#include "platform/kernel/WinTypes.h"

enum class FatalPolicy { halt, abort, throwFatalStop };

void setFatalPolicy(FatalPolicy policy);
FatalPolicy fatalPolicy();

// Thrown in place of a halt under FatalPolicy::throwFatalStop; carries the printed line.
class FatalStop : public std::runtime_error {
public:
    explicit FatalStop(std::wstring line);
    const std::wstring& line() const { return m_line; }

private:
    std::wstring m_line;
};

// The debug break that follows a fatal line: with a debugger attached it traps into the debugger;
// otherwise it acts as the unhandled breakpoint exception of the calling thread (crash screen and
// halt), or as the test policy says. `line` is the text already printed.
[[noreturn]] void fatalBreak(const std::wstring& line);
