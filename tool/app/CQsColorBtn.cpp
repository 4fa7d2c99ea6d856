/*
 * Stores what the button shows; each setter ends in Changed(), even when the new value equals the
 * old one.
 */
#include "tool/app/CQsColorBtn.h"

void CQsColorBtn::SetColors(COLORREF face, COLORREF text) {
    m_face = face;
    m_text = text;
    Changed();
}

void CQsColorBtn::SetWindowText(const std::wstring& text) {
    m_caption = text;
    Changed();
}

void CQsColorBtn::SetBold(bool bold) {
    m_bold = bold;
    Changed();
}

void CQsColorBtn::EnableWindow(bool enabled) {
    m_enabled = enabled;
    Changed();
}
