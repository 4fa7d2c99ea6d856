#pragma once
// A test's hold on the available physical memory that GlobalMemoryStatus reports: the host's own
// figure moves with everything else on the machine, and a test that checks a reply built from it
// needs one that does not.

#include <optional>

#include "platform/kernel/WinTypes.h"

namespace platform::kernel {

// std::nullopt returns to the host's own figure.
void fixAvailableMemory(std::optional<DWORD> bytes);

}  // namespace platform::kernel
