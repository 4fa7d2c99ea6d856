// The service screens whose whole content is the script's.

#include "meter/screens/system/SystemScreens.h"
#include "meter/ui/ScreenNames.h"

void UiManagerInternalScreenState::show() { sendScreen(Ui::internalScreen, {}); }

void UiManagerLcdScreenState::show() { sendScreen(Ui::lcdScreen, {}); }
