#include "tool/views/MessageBoxView.h"

#include <wx/gdicmn.h>
#include <wx/msgdlg.h>
#include <wx/textwrapper.h>
#include <wx/generic/msgdlgg.h>
#include <wx/thread.h>

#include <algorithm>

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

// A box as wide as its longest line would run off the screen for a text that names a file and
// why it could not be written: its lines are broken at blanks to a width that a screen holds.
class LineBreaker : public wxTextWrapper {
public:
    wxString Break(wxWindow& window, const wxString& text) {
        Wrap(&window, text, std::min(720, wxGetDisplaySize().x * 3 / 4));
        return m_text;
    }

protected:
    void OnOutputLine(const wxString& line) override { m_text += line; }
    void OnNewLine() override { m_text += '\n'; }

private:
    wxString m_text;
};

}  // namespace

int WxMessageBoxes::show(const std::wstring& text, UINT type) {
    if (!wxIsMainThread()) return unshownAnswer(type);
    // The generic dialog, drawn by the toolkit like the tool's other windows.
    wxGenericMessageDialog dialog(nullptr, text, caption, styleOf(type) | wxCENTRE);
    dialog.SetMessage(LineBreaker().Break(dialog, text));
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
