#include "tool/ostrel/OstrelViews.h"

#include <cstdio>
#include <stdexcept>

#include "tool/app/ViewHost.h"
#include "tool/views/WxViewHost.h"

std::shared_ptr<void> installViews(const OstrelOptions& options) {
    using Display = OstrelOptions::Display;
    const bool window = options.display == Display::window ||
                        (options.display == Display::automatic && ostrel::views::displayAvailable());
    if (!window) {
        // Headless: the default host shows nothing and runs the plain message loop.
        return nullptr;
    }
    try {
        ostrel::installViewHost(std::make_unique<ostrel::views::WxViewHost>());
    } catch (const std::exception&) {
        std::fputs("ostrel: no display; running without a window\n", stderr);
        return nullptr;
    }
    // The views go before the program's end, while wxWidgets still runs.
    return std::shared_ptr<void>(nullptr, [](void*) { ostrel::installViewHost(std::make_unique<ostrel::ViewHost>()); });
}
