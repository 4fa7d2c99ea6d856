/*
 * Paints two owner-drawn controls from values pushed in through Set: a progress bar and a push
 * button with its own face and text colours. Set stores the values and asks for a repaint, and
 * OnPaint draws everything again from the stored fields, so neither control reads its state from
 * elsewhere. The button also keeps a pushed flag, changed by the mouse handler, and calls its
 * callback on release.
 */
#include "tool/views/ColourBars.h"

#include <wx/dcclient.h>

#include "tool/app/CQsColorBtn.h"

namespace ostrel::views {

// A COLORREF holds red in its lowest byte, then green, then blue: 0x00C08040 becomes red 0x40,
// green 0x80, blue 0xC0.
wxColour fromColorRef(COLORREF colour) {
    return wxColour(GetRValue(colour), static_cast<unsigned char>((colour >> 8) & 0xFF),
                    static_cast<unsigned char>((colour >> 16) & 0xFF));
}

ProgressBarView::ProgressBarView(wxWindow* parent, const wxSize& size) : wxWindow(parent, wxID_ANY, wxDefaultPosition, size) {
    SetMinSize(size);
    Bind(wxEVT_PAINT, &ProgressBarView::OnPaint, this);
}

void ProgressBarView::Set(int range, int position, COLORREF colour) {
    // Repeated calls with the same values cost no repaint, so a caller may report progress as
    // often as it likes without flicker.
    if (range == m_range && position == m_position && colour == m_colour) return;
    m_range = range;
    m_position = position;
    m_colour = colour;
    Refresh();
}

void ProgressBarView::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    dc.SetBrush(wxBrush(wxColour(255, 255, 255)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // A range of zero stops here, which also keeps the division below from dividing by zero.
    if (m_range > 0 && m_position > 0) {
        const int inner = size.x - 2;
        // The product is taken in 64 bits, as width times position can overflow an int. A position
        // past the range fills the bar and no more: with 200 pixels inside and a range of 300,
        // position 150 fills 100 pixels and position 400 fills 200.
        const int filled = static_cast<int>(static_cast<long long>(inner) * std::min(m_position, m_range) / m_range);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(fromColorRef(m_colour)));
        dc.DrawRectangle(1, 1, filled, size.y - 2);
    }
}

ColourButtonView::ColourButtonView(wxWindow* parent, const wxSize& size, std::function<void()> onClick)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size), m_onClick(std::move(onClick)) {
    SetMinSize(size);
    Bind(wxEVT_PAINT, &ColourButtonView::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &ColourButtonView::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &ColourButtonView::OnMouse, this);
}

void ColourButtonView::Set(const std::wstring& text, COLORREF face, COLORREF textColour, bool bold, bool enabled) {
    m_text = text;
    m_face = face;
    m_textColour = textColour;
    m_bold = bold;
    m_enabled = enabled;
    Refresh();
}

void ColourButtonView::OnMouse(wxMouseEvent& event) {
    if (!m_enabled) return;
    if (event.LeftDown()) {
        m_pushed = true;
        Refresh();
    } else if (m_pushed) {
        m_pushed = false;
        Refresh();
        // Called last, when the button is already marked as released, so a callback that calls Set
        // finds the state settled.
        if (m_onClick) m_onClick();
    }
}

// The library's steps: the button face around, a dark outline, a push-button frame, the face
// colour inside, and the text centred on one line.
void ColourButtonView::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    wxRect r(wxPoint(0, 0), GetClientSize());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fromColorRef(::CQsColorBtn::buttonFace)));
    dc.DrawRectangle(r);
    r.Deflate(2);
    dc.SetPen(wxPen(fromColorRef(::CQsColorBtn::darkShadow)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r);
    r.Deflate(1);
    // The frame: light above and left, shadow below and right (swapped while pushed).
    const wxColour light(255, 255, 255);
    const wxColour shadow(160, 160, 160);
    dc.SetPen(wxPen(m_pushed ? shadow : light));
    dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
    dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
    dc.SetPen(wxPen(m_pushed ? light : shadow));
    dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
    // DrawLine leaves out its end point, hence the extra pixel that closes the lower right corner.
    dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight() + 1, r.GetBottom());
    r.Deflate(2);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fromColorRef(m_face)));
    dc.DrawRectangle(r);
    if (m_text.empty()) return;
    wxFont font(wxFontInfo(m_bold ? 11 : 9).Family(wxFONTFAMILY_SWISS).Bold(m_bold));
    dc.SetFont(font);
    dc.SetBackgroundMode(wxTRANSPARENT);
    wxRect text = r;
    if (m_pushed) {
        // The text is centred, so two more pixels of width and height move it one pixel right and
        // down: a width of 60 has its middle at 30, one of 62 at 31.
        text.width += 2;
        text.height += 2;
    }
    if (!m_enabled) {
        dc.SetTextForeground(fromColorRef(::CQsColorBtn::highlight));
        // The light copy goes first, one pixel lower right; the grey text drawn over it leaves
        // only an edge showing, which looks engraved.
        wxRect embossed = text;
        embossed.Offset(1, 1);
        dc.DrawLabel(m_text, embossed, wxALIGN_CENTER);
        dc.SetTextForeground(fromColorRef(::CQsColorBtn::grayText));
    } else {
        dc.SetTextForeground(fromColorRef(m_textColour));
    }
    dc.DrawLabel(m_text, text, wxALIGN_CENTER);
}

}  // namespace ostrel::views
