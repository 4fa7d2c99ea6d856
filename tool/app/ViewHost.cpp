/*
 * Holds the process's one installed host in a function-local static, created headless on first
 * use, so there is a host even before one is installed.
 */
#include "tool/app/ViewHost.h"

#include "platform/desktop/MessageBox.h"
#include "platform/user/Messages.h"

namespace ostrel {

namespace {

std::unique_ptr<ViewHost>& installed() {
    static std::unique_ptr<ViewHost> host = std::make_unique<ViewHost>();
    return host;
}

}  // namespace

int ViewHost::ShowSheetModal(CConfigMgrSheet&) { return IDCANCEL; }

int ViewHost::RunLoop() {
    MSG message{};
    // GetMessageW gives 0 on WM_QUIT and -1 on failure; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

ViewHost& viewHost() { return *installed(); }

std::unique_ptr<ViewHost> installViewHost(std::unique_ptr<ViewHost> host) {
    std::swap(installed(), host);
    return host;
}

}  // namespace ostrel
