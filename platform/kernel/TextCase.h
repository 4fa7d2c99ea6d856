#pragma once
// Names the system compares without regard to case (device paths, instance ids, enumerators, class
// names): equal when they are letter for letter the same in upper case, compared in place.

#include <string_view>

namespace platform::kernel {

bool equalIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace platform::kernel
