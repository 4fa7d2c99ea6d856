#pragma once
// The modal dialogs the views show (the configuration sheet, the message boxes), innermost last.
// A tool that is ending closes them all, as cancelled, the innermost first, and none shows while
// they close: a stop signal must not wait for a user who may never answer. On the user-interface
// thread only.

#include <vector>

class wxDialog;

namespace ostrel::views {

class ModalDialogs {
public:
    // The dialog's modal result (wxID_CANCEL without showing it while the dialogs close).
    int Show(wxDialog& dialog);
    // Ends every dialog shown, as cancelled.
    void EndAll();

private:
    // Ends the innermost dialog, whose loop is the one running.
    void EndInnermost();

    std::vector<wxDialog*> m_shown;
    bool m_ending = false;
};

}  // namespace ostrel::views
