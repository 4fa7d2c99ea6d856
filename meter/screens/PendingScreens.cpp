// The go-to operations of the screens still to come: until then a request leaves the current
// screen as it is.

#include "meter/screens/UiManagerState.h"
#include "platform/kernel/Debug.h"

namespace {

void notYetAvailable(const char* operation) {
    NKDbgPrintfW(L"%hs: the screen is not available\r\n", operation);
}

}  // namespace

void UiManager::State::goToFunctionSettingsScreen() { notYetAvailable("goToFunctionSettingsScreen"); }
void UiManager::State::goToCalibrateFactorScreen(int) { notYetAvailable("goToCalibrateFactorScreen"); }
void UiManager::State::goToCalibrateResponseScreen() { notYetAvailable("goToCalibrateResponseScreen"); }
