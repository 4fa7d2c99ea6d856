#include "tool/views/ModalDialogs.h"

#include <wx/dialog.h>

namespace ostrel::views {

int ModalDialogs::Show(wxDialog& dialog) {
    if (m_ending) return wxID_CANCEL;
    m_shown.push_back(&dialog);
    const int result = dialog.ShowModal();
    m_shown.pop_back();
    // The dialog that showed this one is the innermost again: it ends next.
    if (m_ending) {
        if (m_shown.empty()) {
            m_ending = false;
        } else {
            EndInnermost();
        }
    }
    return result;
}

void ModalDialogs::EndAll() {
    if (m_shown.empty()) return;
    m_ending = true;
    EndInnermost();
}

void ModalDialogs::EndInnermost() {
    // Only the innermost loop can be left: an outer one ends once the inner has returned.
    if (m_shown.back()->IsModal()) m_shown.back()->EndModal(wxID_CANCEL);
}

}  // namespace ostrel::views
