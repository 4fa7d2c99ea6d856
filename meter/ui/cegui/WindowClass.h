#pragma once
// Window classes named after their procedure and style (unit "window" in fatal reports).

#include <string>

#include "platform/user/Windows.h"

namespace cegui {

// Registers the class "cegui:<procedure>:<style>" (both in hexadecimal) of the procedure and
// style once and returns its name; a class of that name that exists already is accepted.
std::wstring registerWindowClass(WNDPROC procedure, UINT style);

}  // namespace cegui
