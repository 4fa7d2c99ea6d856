/*
 * Runs one modal showing of the three pages: the first page is opened before the view host takes
 * over, and the host's answer is handed to each page's Close afterwards.
 */
#include "tool/app/CConfigMgrSheet.h"

#include "platform/desktop/MessageBox.h"
#include "tool/app/ToolStrings.h"
#include "tool/app/ViewHost.h"

CConfigMgrSheet::CConfigMgrSheet(std::wstring caption, int firstPage)
    : m_caption(std::move(caption)), m_firstPage(firstPage) {}

CPropertyPage& CConfigMgrSheet::GetPage(int index) {
    switch (index) {
    case 0: return m_profilePage;
    case 1: return m_usbPage;
    // An index other than 0 or 1 gives the general page.
    default: return m_generalPage;
    }
}

CPropertyPage& CConfigMgrSheet::ActivatePage(int index) {
    m_active = index;
    CPropertyPage& page = GetPage(index);
    page.Open();
    return page;
}

int CConfigMgrSheet::DoModal() {
    ActivatePage(m_firstPage);
    // Any answer but IDOK counts as Cancel, so the pages see one of two results.
    const int result = ostrel::viewHost().ShowSheetModal(*this) == IDOK ? IDOK : IDCANCEL;
    for (int i = 0; i < pageCount; ++i) {
        GetPage(i).Close(result);
    }
    m_active = -1;
    return result;
}

std::wstring CConfigMgrSheet::OkText() const { return ostrel::loadString(ostrel::IDS_OK); }

std::wstring CConfigMgrSheet::CancelText() const { return ostrel::loadString(ostrel::IDS_CANCEL); }

UINT CConfigMgrSheet::ProfileProblem() const {
    const CPlayerProfile* profile = GetCurrentProfile();
    if (!profile || !profile->IsValid()) {
        return ostrel::IDS_INVALID_PROFILE;
    }
    if (profile->GetRunnableCount() == 0) {
        return ostrel::IDS_NO_PROFILE_OPERATIONS;
    }
    // Without a query set, the ports count as bound and the selected count alone decides.
    if (GetSelectedPorts() == 0 || (m_portsBound && !m_portsBound())) {
        return ostrel::IDS_NO_USB_PORTS;
    }
    return 0;
}
