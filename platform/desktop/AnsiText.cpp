#include "platform/desktop/AnsiText.h"

#include "platform/kernel/Utf8.h"

namespace platform::desktop {

std::wstring ansiToWide(std::string_view text) { return platform::kernel::fromUtf8Bytes(text); }

std::string wideToAnsi(std::wstring_view text) { return platform::kernel::toUtf8Bytes(text); }

}  // namespace platform::desktop
