#pragma once
// The system libraries the tool binds at run time by name ("SETUPAPI.dll", "CFGMGR32.dll",
// "KERNEL32.dll", "hid.dll"): served from this layer's own table of entry points, never loaded
// from any search path. Tests hide entry points to see a binding fail cleanly.

#include <string>

#include "platform/kernel/Modules.h"

namespace platform::desktop {

// The library of that name (case ignored), or null (ERROR_MOD_NOT_FOUND) for one this layer does
// not serve. Nothing is loaded; the handle is valid for the life of the process.
HMODULE loadSystemLibrary(LPCWSTR name);
// The entry point of that name, or null (ERROR_PROC_NOT_FOUND) when the library has none or it is
// hidden.
FARPROC systemProcAddress(HMODULE library, LPCSTR name);
// Adds an entry point to a library's table (the layer's own parts call it once at start-up).
void addSystemEntryPoint(LPCWSTR library, LPCSTR name, FARPROC function);

// Function pointers go through the generic function type both ways, which keeps the compiler's
// check on incompatible casts quiet for what is, here, a typed table.
template <class Function>
FARPROC entryPoint(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}
template <class FunctionPointer>
FunctionPointer procAs(FARPROC function) {
    return reinterpret_cast<FunctionPointer>(reinterpret_cast<void (*)()>(function));
}

// Hides one entry point of every library for the life of the scope.
class HiddenEntryPointScope {
public:
    explicit HiddenEntryPointScope(std::string name);
    ~HiddenEntryPointScope();
    HiddenEntryPointScope(const HiddenEntryPointScope&) = delete;
    HiddenEntryPointScope& operator=(const HiddenEntryPointScope&) = delete;

private:
    std::string m_name;
};

}  // namespace platform::desktop
