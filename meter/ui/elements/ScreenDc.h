#pragma once
// The device context of the whole screen, released at the end of the scope. Elements make their
// off-screen surfaces compatible with it; the windows below the elements use the same holder.

#include "meter/ui/cegui/ScreenDc.h"

namespace Ui {

using ScreenDc = cegui::ScreenDc;

}  // namespace Ui
