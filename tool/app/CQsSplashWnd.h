#pragma once
// The splash window of the About command: the tool's picture with up to three lines of text
// below it, shown for a given time and then destroyed. At most one exists at a time; the view
// shows the current one. Lives on the user-interface thread (its timer 1 ends it).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Wnd.h"
#include "platform/gdi/GdiTypes.h"

class CQsSplashWnd : public CWnd {
public:
    static constexpr UINT_PTR timerId = 1;
    static constexpr COLORREF background = 0xC0C0C0;
    static constexpr COLORREF textColor = 0x000000;
    static constexpr int pictureId = 132;

    // A picture: 0x00RRGGBB pixels, row by row from the top.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;
    };
    // One line of text at its place: bottom edge `bottom` pixels below the window's top.
    struct Line {
        std::wstring text;
        int left;
        int bottom;
    };

    // Shows a splash window for `milliseconds` unless splash windows are disabled or one is
    // current; true when one was shown. `mainWindow` is updated when it ends.
    static bool ShowSplash(UINT milliseconds, UINT pictureResource, const std::wstring& line1,
                           const std::wstring& line2, const std::wstring& line3, CWnd* mainWindow);
    static CQsSplashWnd* Current();
    static void EnableSplash(bool enabled);
    // The picture of resource `id`: the tool's own is drawn in code; none for other ids.
    static std::unique_ptr<Picture> LoadPicture(UINT id);

    ~CQsSplashWnd() override;

    const Picture& GetPicture() const { return *m_picture; }
    int GetTextAreaHeight() const { return m_textAreaHeight; }
    // The size of the content: the picture's height plus the text area, the picture's width or
    // the widest line when that is wider.
    int GetContentWidth() const { return m_contentWidth; }
    int GetContentHeight() const { return m_picture->height + m_textAreaHeight; }
    std::vector<Line> GetLines() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CQsSplashWnd() = default;
    int TextWidth(const std::wstring& text) const;

    std::unique_ptr<Picture> m_picture;
    std::wstring m_lines[3];
    int m_textAreaHeight = 50;
    int m_contentWidth = 0;
    CWnd* m_mainWindow = nullptr;
};
