#include "platform/user/SdlDisplay.h"

#include <cstdlib>

#include "platform/kernel/Modules.h"
#include "platform/user/KeyInput.h"
#include "platform/user/Screen.h"
#include "platform/user/WindowBackend.h"

namespace platform::user {

// The screen, the key input and the owner's callbacks, as the window library sees them.
class SdlDisplay::Feed : public WindowFeed {
public:
    Feed(std::function<void()> onClose, std::function<double()> brightness)
        : m_onClose(std::move(onClose)), m_brightness(std::move(brightness)) {}

    std::uint64_t changeCount() override { return Screen::instance().changeCount(); }
    std::vector<std::uint32_t> pixels() override { return Screen::instance().pixels(); }
    double brightness() override { return m_brightness ? m_brightness() : 1.0; }
    void key(WORD virtualKey, bool down) override { postKey(virtualKey, down); }
    void closed() override {
        if (m_onClose)
            m_onClose();
    }

private:
    std::function<void()> m_onClose;
    std::function<double()> m_brightness;
};

SdlDisplay::SdlDisplay(int scale, std::function<void()> onClose, std::function<double()> brightness)
    : m_scale(scale), m_feed(std::make_unique<Feed>(std::move(onClose), std::move(brightness))) {}

SdlDisplay::~SdlDisplay() = default;

bool SdlDisplay::displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

bool SdlDisplay::open(std::string& error) {
    // Never freed: the window system's libraries do not all survive being unloaded.
    HMODULE library = LoadLibraryW(libraryName);
    FARPROC entry = library ? GetProcAddress(library, createWindowBackendEntry) : nullptr;
    // Through the generic function type, as the entry's own type is not FARPROC's.
    const auto create =
        reinterpret_cast<CreateWindowBackendProc>(reinterpret_cast<void (*)()>(entry));
    if (create == nullptr) {
        error = "the window library " + kernel::libraryPath(libraryName).value_or(libraryName).string() +
                " is missing or cannot be loaded";
        return false;
    }
    m_window.reset(create(m_scale, m_feed.get()));
    if (m_window->open(error))
        return true;
    m_window.reset();
    return false;
}

}  // namespace platform::user
