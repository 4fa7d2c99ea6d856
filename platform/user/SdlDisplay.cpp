#include "platform/user/SdlDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/user/KeyInput.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"

namespace platform::user {

namespace {

WORD virtualKeyOf(SDL_Keycode key) {
    switch (key) {
    case SDLK_F5: return VK_F5;
    case SDLK_F8: return VK_F8;
    case SDLK_F9: return VK_F9;
    case SDLK_F10: return VK_F10;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_F4: return VK_F4;
    default: return 0;
    }
}

}  // namespace

SdlDisplay::SdlDisplay(int scale, std::function<void()> onClose, std::function<double()> brightness)
    : m_scale(scale), m_onClose(std::move(onClose)), m_brightness(std::move(brightness)) {}

SdlDisplay::~SdlDisplay() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

bool SdlDisplay::displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

bool SdlDisplay::open(std::string& error) {
    m_thread = std::thread([this] { run(); });
    m_state.wait(0);
    if (m_state == 1) return true;
    error = m_error;
    return false;
}

void SdlDisplay::run() {
    // SDL wants its window served by the thread that made it.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        window = SDL_CreateWindow("Veltrix", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, screenWidth * m_scale,
                                  screenHeight * m_scale, 0);
        renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
        texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                               screenWidth, screenHeight)
                           : nullptr;
    }
    if (!texture) {
        m_error = SDL_GetError();
        if (m_error.empty()) m_error = "no window could be opened";
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        m_state = -1;
        m_state.notify_all();
        return;
    }
    m_state = 1;
    m_state.notify_all();
    std::uint64_t shown = UINT64_MAX;
    double shownBrightness = -1;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(screenWidth) * screenHeight);
    while (!m_stop) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 20)) {
            do {
                if (event.type == SDL_QUIT) {
                    if (m_onClose) m_onClose();
                } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
                    if (WORD vk = virtualKeyOf(event.key.keysym.sym)) postKey(vk, event.type == SDL_KEYDOWN);
                }
            } while (SDL_PollEvent(&event));
        }
        Screen& screen = Screen::instance();
        const double brightness = m_brightness ? std::clamp(m_brightness(), 0.0, 1.0) : 1.0;
        if (screen.changeCount() != shown || brightness != shownBrightness) {
            shown = screen.changeCount();
            shownBrightness = brightness;
            const auto level = static_cast<std::uint32_t>(brightness * 256);
            const auto dim = [level](std::uint32_t channel) { return (channel * level) >> 8 & 0xFF; };
            auto pixels = screen.pixels();
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                const std::uint32_t c = pixels[i];  // 0x00BBGGRR
                argb[i] = 0xFF000000u | dim(c & 0xFF) << 16 | dim((c >> 8) & 0xFF) << 8 | dim((c >> 16) & 0xFF);
            }
            SDL_UpdateTexture(texture, nullptr, argb.data(), screenWidth * 4);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace platform::user
