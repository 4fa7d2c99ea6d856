#include "tool/ostrel/OstrelViews.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tool/app/ViewHost.h"
#include "tool/views/WxViewHost.h"

namespace {

std::string cannotOpen(const std::string& why) { return "ostrel: cannot open the window: " + why + "\n"; }

}  // namespace

std::string windowUnavailable(const OstrelOptions& options) {
    // A window asked for and not given would leave a user waiting for it: the tool ends, as the
    // meter's --display sdl does.
    if (options.display != OstrelOptions::Display::window || ostrel::views::displayAvailable()) return {};
    return cannotOpen("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
}

std::shared_ptr<void> installViews(const OstrelOptions& options, std::string& failed) {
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
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const std::string why = "the display " + std::string(x && *x ? x : wayland ? wayland : "") + " cannot be opened";
        if (options.display == Display::window) {
            failed = cannotOpen(why);
        } else {
            std::fputs(("ostrel: " + why + "; running without a window\n").c_str(), stderr);
        }
        return nullptr;
    }
    // The views go before the program's end, while wxWidgets still runs.
    return std::shared_ptr<void>(nullptr, [](void*) { ostrel::installViewHost(std::make_unique<ostrel::ViewHost>()); });
}
