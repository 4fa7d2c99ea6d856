#pragma once
// The exception of every script error: thrown to the code that is loading a layout or applying a
// resource set or a command. Making one prints "ScriptError: <message>" to the debug output, so
// that the fault is on record even where the exception is caught and dropped.

#include <stdexcept>

namespace Ui {

class ScriptError : public std::runtime_error {
public:
    explicit ScriptError(const char* message);

    // Prints the line a ScriptError prints, for faults that are reported where throwing is not
    // possible (inside a notification pass).
    static void report(const char* message);
};

}  // namespace Ui
