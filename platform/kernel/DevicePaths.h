#pragma once
// Device paths in CreateFileW: "\\?\..." and "\\.\..." (prefix compared ignoring case) that no
// stream driver serves go to the opener installed here (the desktop layer's device backend).
// Without one such names go to the file opener like any other.

#include <string>

#include "platform/kernel/Devices.h"

namespace platform::kernel {

void setDevicePathOpener(FileOpener opener);
bool isDevicePath(const std::wstring& name);

}  // namespace platform::kernel
