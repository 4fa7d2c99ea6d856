/*
 * Shows one splash at a time, owned by the static pointer behind current(). ShowSplash builds the
 * window completely, picture, texts, sizes and timer, before it hands it over to current() and
 * tells the view host. The timer message then ends it: the view host is told first, the object
 * leaves current(), and the window is destroyed.
 */
#include "tool/app/CQsSplashWnd.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "platform/gdi/Gdi.h"
#include "tool/app/ViewHost.h"

namespace {

std::unique_ptr<CQsSplashWnd>& current() {
    static std::unique_ptr<CQsSplashWnd> splash;
    return splash;
}

bool g_enabled = true;

}  // namespace

bool CQsSplashWnd::ShowSplash(UINT milliseconds, UINT pictureResource, const std::wstring& line1,
                              const std::wstring& line2, const std::wstring& line3, CWnd* mainWindow) {
    if (!g_enabled || current()) {
        return false;
    }
    // A local owner until everything is ready: an early return destroys the half-built splash and
    // leaves current() empty.
    std::unique_ptr<CQsSplashWnd> splash(new CQsSplashWnd());
    splash->m_picture = LoadPicture(pictureResource);
    if (!splash->m_picture || !splash->CreateEx()) {
        return false;
    }
    splash->m_lines[0] = line1;
    splash->m_lines[1] = line2;
    splash->m_lines[2] = line3;
    splash->m_mainWindow = mainWindow;
    // A line feed in the third line makes it two rows, which need 15 pixels more. GetLines reads
    // the height 50 as the sign that there is no feed, so the two must change together.
    splash->m_textAreaHeight = line3.find(L'\n') == std::wstring::npos ? 50 : 65;
    splash->m_contentWidth = splash->m_picture->width;
    // GetLines uses the picture, the texts and the area height, so all are set before this loop. A
    // text 400 pixels wide at left 5 widens a 320-pixel picture's content to 405.
    for (const auto& line : splash->GetLines()) {
        splash->m_contentWidth = std::max(splash->m_contentWidth, line.left + splash->TextWidth(line.text));
    }
    splash->SetTimer(timerId, milliseconds);
    current() = std::move(splash);
    ostrel::viewHost().SplashShown(*current());
    return true;
}

CQsSplashWnd* CQsSplashWnd::Current() { return current().get(); }

void CQsSplashWnd::EnableSplash(bool enabled) { g_enabled = enabled; }

CQsSplashWnd::~CQsSplashWnd() = default;

// Places are fixed per line: an empty first or second line is left out, but the others do not move
// up. Below a picture 120 high the bottoms are 135, 150, 165 and 180.
std::vector<CQsSplashWnd::Line> CQsSplashWnd::GetLines() const {
    const int top = m_picture->height;
    std::vector<Line> lines;
    if (!m_lines[0].empty()) lines.push_back({m_lines[0], 5, top + 15});
    if (!m_lines[1].empty()) lines.push_back({m_lines[1], 5, top + 30});
    if (m_textAreaHeight == 50) {
        lines.push_back({m_lines[2], 5, top + 45});
    } else {
        const auto feed = m_lines[2].find(L'\n');
        lines.push_back({m_lines[2].substr(0, feed), 5, top + 45});
        const std::wstring rest = m_lines[2].substr(feed + 1);
        if (!rest.empty()) lines.push_back({rest, 5, top + 60});
    }
    return lines;
}

int CQsSplashWnd::TextWidth(const std::wstring& text) const {
    LOGFONTW font{};
    font.lfHeight = 14;
    font.lfWeight = 300;
    std::wcsncpy(font.lfFaceName, L"MS Shell Dlg", LF_FACESIZE - 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(dc, handle);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The font has to be selected out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(handle);
    DeleteDC(dc);
    return static_cast<int>(size.cx);
}

std::unique_ptr<CQsSplashWnd::Picture> CQsSplashWnd::LoadPicture(UINT id) {
    if (id != pictureId) {
        return nullptr;
    }
    // Ours: a beam crossing a dark field and striking a chip.
    auto picture = std::make_unique<Picture>();
    picture->width = 320;
    picture->height = 120;
    picture->pixels.resize(static_cast<std::size_t>(picture->width * picture->height));
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            // Runs from 24 in the top row to 63 in the bottom one (24 + 119 * 40 / 120). Blue is
            // 40 higher, at most 103, so no channel spills into the next.
            const int shade = 24 + y * 40 / picture->height;
            std::uint32_t pixel = static_cast<std::uint32_t>((shade << 16) | (shade << 8) | (shade + 40));
            const bool chip = x >= 220 && x < 290 && y >= 30 && y < 90;
            // Three rows in every eight are lit from row 36 to 83, which makes six pins reaching 8
            // pixels out on either side of the chip.
            const bool pins = (x >= 212 && x < 298 && y >= 36 && y < 84 && (y - 36) % 8 < 3) && !chip;
            // The factor 0.0 cancels x, so this is the distance from row 60 and the beam is level:
            // bright in rows 58 to 62, dimmer out to rows 55 and 65.
            const double beam = std::abs((y - 60) - (x - 220) * 0.0);
            if (chip) {
                pixel = 0x303030;
            } else if (pins) {
                pixel = 0xB0B0B0;
            } else if (x < 220 && beam < 3) {
                pixel = 0xFF3020;
            } else if (x < 220 && beam < 6) {
                pixel = 0x802010;
            }
            picture->pixels[static_cast<std::size_t>(y * picture->width + x)] = pixel;
        }
    }
    return picture;
}

LRESULT CQsSplashWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == timerId) {
        KillTimer(timerId);
        // The view host is told while the object is still whole and current.
        ostrel::viewHost().SplashDestroyed(*this);
        CWnd* mainWindow = m_mainWindow;
        // Destroying the window ends the splash: the object goes with it.
        auto self = std::move(current());
        // The local owner keeps the object alive until this method returns, while current() is
        // already empty.
        DestroyWindow();
        // WM_NULL asks for no action; it only gives the main window's queue a message to wake up
        // for.
        if (mainWindow) mainWindow->PostMessage(WM_NULL);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
