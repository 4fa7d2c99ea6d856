#pragma once
// The "Log Manager" dialog: a read-only text of log lines with a Cancel button. The application
// creates it hidden at start-up and deletes it at exit; Cancel hides it rather than ending it.

#include <string>

#include "platform/desktop/Wnd.h"
#include "tool/app/ModelNotifier.h"

class CLogMgrDlg : public CWnd, public ostrel::ModelNotifier {
public:
    static constexpr int IDC_TEXT = 1003;

    ~CLogMgrDlg() override;

    // The dialog starts hidden.
    BOOL Create();
    void AddText(const std::wstring& text);
    // Button 2, Escape or closing.
    void OnCancel();

    const std::wstring& GetText() const { return m_text; }
    std::wstring GetTitle() const { return L"Log Manager"; }
    std::wstring GetCancelText() const { return m_cancelText; }
    bool IsVisible() const { return m_visible; }

private:
    std::wstring m_text;
    std::wstring m_cancelText;
    bool m_visible = false;
};
