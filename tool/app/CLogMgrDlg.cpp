/*
 * Holds the log text in memory, calls Changed after each update, and reports the window's creation
 * and end to the view host.
 */
#include "tool/app/CLogMgrDlg.h"

#include "tool/app/ToolStrings.h"
#include "tool/app/ViewHost.h"

CLogMgrDlg::~CLogMgrDlg() {
    // Without a window there is no end to report.
    if (GetSafeHwnd()) {
        ostrel::viewHost().LogWindowDestroyed(*this);
    }
}

BOOL CLogMgrDlg::Create() {
    if (!CreateEx()) {
        return FALSE;
    }
    m_cancelText = ostrel::loadString(ostrel::IDS_CANCEL);
    ostrel::viewHost().LogWindowCreated(*this);
    return TRUE;
}

void CLogMgrDlg::AddText(const std::wstring& text) {
    m_text += text;
    Changed();
}

void CLogMgrDlg::OnCancel() {
    m_visible = false;
    Changed();
}
