#include "platform/user/sdl/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/user/Screen.h"
#include "platform/user/Windows.h"

namespace platform::user {

namespace {

WORD virtualKeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_F5:
            return VK_F5;
        case SDLK_F8:
            return VK_F8;
        case SDLK_F9:
            return VK_F9;
        case SDLK_F10:
            return VK_F10;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_F4:
            return VK_F4;
        default:
            return 0;
    }
}

// SDL falls back on drivers that keep the picture in memory or throw it away when no display can
// be reached; a window there is seen by nobody.
bool drawsNowhere(const char* driver) {
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
           std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0;
}

// Whether a Wayland compositor could be reached at all: through a socket handed over, a socket
// named by its full path, or one in the user's runtime folder, which must be a full path.
bool waylandReachable() {
    const auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
    return std::getenv("WAYLAND_SOCKET") != nullptr || absolute(std::getenv("WAYLAND_DISPLAY")) ||
           absolute(std::getenv("XDG_RUNTIME_DIR"));
}

// Every video driver SDL was built with but Wayland's, in SDL's own order of trying, as the list
// its driver hint takes.
std::string driversButWayland() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (std::strcmp(driver, "wayland") == 0)
            continue;
        list += (list.empty() ? "" : ",") + std::string(driver);
    }
    return list;
}

// The window, its renderer and the texture the screen is copied into; all null when SDL could
// not make them, with SDL's reason left for SDL_GetError.
class SdlSurfaces {
public:
    explicit SdlSurfaces(int scale) {
        // A 320x240 picture needs no graphics driver: drawn by SDL's software renderer straight
        // into the window, the meter maps no GL or LLVM libraries (about 20 MB, not 110). Hints
        // of default priority, so that SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in the
        // environment still choose otherwise.
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        // Wayland's client library writes its own complaint to standard error when it has no
        // runtime folder to find a socket in, before SDL goes on to the next driver: where no
        // compositor can be reached SDL does not try it, so that the reason the meter gives is
        // the only line. SDL_VIDEODRIVER in the environment still chooses otherwise.
        if (!waylandReachable())
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driversButWayland().c_str(),
                                    SDL_HINT_DEFAULT);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        if (drawsNowhere(SDL_GetCurrentVideoDriver())) {
            SDL_SetError("no display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY "
                         "leads to one): SDL's \"%s\" video driver draws nowhere",
                         SDL_GetCurrentVideoDriver());
            return;
        }
        m_window = SDL_CreateWindow("Veltrix", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    screenWidth * scale, screenHeight * scale, 0);
        m_renderer = m_window ? SDL_CreateRenderer(m_window, -1, 0) : nullptr;
        m_texture = m_renderer
                        ? SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight)
                        : nullptr;
    }
    ~SdlSurfaces() {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        if (m_renderer)
            SDL_DestroyRenderer(m_renderer);
        if (m_window)
            SDL_DestroyWindow(m_window);
        SDL_Quit();
    }
    SdlSurfaces(const SdlSurfaces&) = delete;
    SdlSurfaces& operator=(const SdlSurfaces&) = delete;

    bool ready() const { return m_texture != nullptr; }

    // Shows `argb` (the screen, 0xAARRGGBB) stretched over the window.
    void show(const std::vector<std::uint32_t>& argb) {
        SDL_UpdateTexture(m_texture, nullptr, argb.data(), screenWidth * 4);
        SDL_RenderClear(m_renderer);
        SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
        SDL_RenderPresent(m_renderer);
    }

private:
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
};

// The screen's COLORREF pixels (0x00BBGGRR) as the texture's ARGB, dimmed to `brightness`.
void toArgb(const std::vector<std::uint32_t>& pixels, double brightness,
            std::vector<std::uint32_t>& argb) {
    const auto level = static_cast<std::uint32_t>(brightness * 256);
    const auto dim = [level](std::uint32_t channel) { return (channel * level) >> 8 & 0xFF; };
    argb.resize(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t c = pixels[i];
        argb[i] =
            0xFF000000u | dim(c & 0xFF) << 16 | dim((c >> 8) & 0xFF) << 8 | dim((c >> 16) & 0xFF);
    }
}

}  // namespace

SdlWindow::~SdlWindow() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool SdlWindow::open(std::string& error) {
    m_thread = std::thread([this] { run(); });
    m_state.wait(0);
    if (m_state == 1)
        return true;
    error = m_error;
    return false;
}

void SdlWindow::run() {
    SdlSurfaces surfaces(m_scale);
    if (!surfaces.ready()) {
        m_error = SDL_GetError();
        if (m_error.empty())
            m_error = "no window could be opened";
        m_state = -1;
        m_state.notify_all();
        return;
    }
    m_state = 1;
    m_state.notify_all();
    std::uint64_t shown = UINT64_MAX;
    double shownBrightness = -1;
    std::vector<std::uint32_t> argb;
    while (!m_stop) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 20)) {
            do {
                if (event.type == SDL_QUIT) {
                    m_feed.closed();
                } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
                    if (WORD vk = virtualKeyOf(event.key.keysym.sym))
                        m_feed.key(vk, event.type == SDL_KEYDOWN);
                }
            } while (SDL_PollEvent(&event));
        }
        const double brightness = std::clamp(m_feed.brightness(), 0.0, 1.0);
        if (m_feed.changeCount() != shown || brightness != shownBrightness) {
            shown = m_feed.changeCount();
            shownBrightness = brightness;
            toArgb(m_feed.pixels(), brightness, argb);
            surfaces.show(argb);
        }
    }
}

}  // namespace platform::user

// The library's entry point (WindowBackend.h), found by name at run time.
extern "C" __attribute__((visibility("default"))) platform::user::WindowBackend*
createWindowBackend(int scale, platform::user::WindowFeed* feed) {
    return new platform::user::SdlWindow(scale, *feed);
}
