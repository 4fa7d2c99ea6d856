#pragma once
// The owner-drawn push button with settable face and text colours (the dialog bar's Start/Stop).
// The model holds what the button shows; the view draws it in the library's steps: the button
// face around it, a dark outline, a push-button frame, the face colour inside, and the text
// centred on one line (grey and embossed when disabled, moved by a pixel when pushed).

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "tool/app/ModelNotifier.h"

class CQsColorBtn : public ostrel::ModelNotifier {
public:
    // The system colours the button starts with and draws its frame in.
    static constexpr COLORREF buttonFace = 0xF0F0F0;
    static constexpr COLORREF buttonText = 0x000000;
    static constexpr COLORREF darkShadow = 0x696969;
    static constexpr COLORREF highlight = 0xD77800;
    static constexpr COLORREF grayText = 0x6D6D6D;

    void SetColors(COLORREF face, COLORREF text);
    void SetWindowText(const std::wstring& text);
    void SetBold(bool bold);
    void EnableWindow(bool enabled);

    COLORREF GetFaceColor() const { return m_face; }
    COLORREF GetTextColor() const { return m_text; }
    const std::wstring& GetWindowText() const { return m_caption; }
    bool IsBold() const { return m_bold; }
    bool IsWindowEnabled() const { return m_enabled; }

private:
    COLORREF m_face = buttonFace;
    COLORREF m_text = buttonText;
    std::wstring m_caption;
    bool m_bold = true;
    bool m_enabled = true;
};
