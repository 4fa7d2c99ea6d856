#pragma once
// One page of a property sheet. Its window exists while the sheet shows it: the sheet opens a
// page when the user first turns to it in a showing (OnInitDialog), and at the end of the
// showing only the pages opened get OK or Cancel, then lose their window (OnDestroy).

#include <string>

#include "platform/desktop/Wnd.h"
#include "tool/app/ModelNotifier.h"

class CPropertyPage : public CWnd, public ostrel::ModelNotifier {
public:
    bool IsOpened() const { return GetSafeHwnd() != nullptr; }
    const std::wstring& GetCaption() const { return m_caption; }

    // By the sheet.
    BOOL Open();
    void Close(int result);

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() {}
    virtual void OnCancel() {}
    virtual void OnDestroy() {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::wstring m_caption;
};
