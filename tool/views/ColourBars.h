#pragma once
// The two controls the tool draws itself so that their colours are exact: a progress bar of a
// given colour (the panels' main and secondary bars) and the dialog bar's colour button.

#include <wx/window.h>

#include <functional>
#include <string>

#include "platform/gdi/GdiTypes.h"

namespace ostrel::views {

wxColour fromColorRef(COLORREF colour);

class ProgressBarView : public wxWindow {
public:
    ProgressBarView(wxWindow* parent, const wxSize& size);
    void Set(int range, int position, COLORREF colour);

private:
    void OnPaint(wxPaintEvent& event);

    int m_range = 0;
    int m_position = 0;
    COLORREF m_colour = 0;
};

class ColourButtonView : public wxWindow {
public:
    ColourButtonView(wxWindow* parent, const wxSize& size, std::function<void()> onClick);
    void Set(const std::wstring& text, COLORREF face, COLORREF textColour, bool bold, bool enabled);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);

    std::wstring m_text;
    COLORREF m_face = 0;
    COLORREF m_textColour = 0;
    bool m_bold = true;
    bool m_enabled = true;
    bool m_pushed = false;
    std::function<void()> m_onClick;
};

}  // namespace ostrel::views
