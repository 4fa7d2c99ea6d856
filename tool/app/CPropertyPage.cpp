/*
 * Opens and closes a property page's window, doing nothing when it is already in the wanted state;
 * Changed() follows each completed opening or closing.
 */
#include "tool/app/CPropertyPage.h"

#include "platform/desktop/MessageBox.h"

BOOL CPropertyPage::Open() {
    if (IsOpened()) {
        return TRUE;
    }
    if (!CreateEx()) {
        return FALSE;
    }
    const BOOL result = OnInitDialog();
    Changed();
    return result;
}

void CPropertyPage::Close(int result) {
    if (!IsOpened()) {
        return;
    }
    // Any result other than IDOK cancels; either handler runs before DestroyWindow, while the
    // page's controls can still be read.
    if (result == IDOK) {
        OnOK();
    } else {
        OnCancel();
    }
    DestroyWindow();
    Changed();
}

LRESULT CPropertyPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled here alone: WM_DESTROY does not go on to CWnd::WindowProc.
    if (message == WM_DESTROY) {
        OnDestroy();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
