#include "tool/views/MessageBoxView.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/thread.h>

#include "tool/views/ModalDialogs.h"

namespace ostrel::views {

namespace {

long styleOf(UINT type) {
    long style = 0;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        style = wxOK | wxCANCEL;
        break;
    case MB_YESNO:
        style = wxYES_NO;
        break;
    default:
        style = wxOK;
        break;
    }
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return style | wxICON_ERROR;
    case MB_ICONQUESTION:
        return style | wxICON_QUESTION;
    case MB_ICONWARNING:
        return style | wxICON_WARNING;
    case MB_ICONINFORMATION:
        return style | wxICON_INFORMATION;
    default:
        return style;
    }
}

int unshownAnswer(UINT type) { return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK; }

}  // namespace

int WxMessageBoxes::show(const std::wstring& text, UINT type) {
    if (!wxIsMainThread()) return unshownAnswer(type);
    // The generic dialog, drawn by the toolkit like the tool's other windows.
    wxGenericMessageDialog dialog(nullptr, text, caption, styleOf(type) | wxCENTRE);
    switch (m_modals.Show(dialog)) {
    case wxID_YES:
        return IDYES;
    case wxID_NO:
        return IDNO;
    case wxID_CANCEL:
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
    default:
        return IDOK;
    }
}

}  // namespace ostrel::views
