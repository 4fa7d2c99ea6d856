#pragma once
// The configuration sheet "Ostrel - Configuration": the profile page, the USB-port page and the
// general page, in this order. It lives for the whole run; the other windows read the current
// profile, the number of port panels and the count of selected ports from its pages. Shown
// modally from the menu; OK and Cancel reach only the pages opened during that showing.

#include <functional>
#include <optional>
#include <string>

#include "tool/app/CConfigGeneralPage.h"
#include "tool/app/CConfigPlayerProfilePage.h"
#include "tool/app/CConfigUSBPortPage.h"

class CConfigMgrSheet {
public:
    static constexpr int pageCount = 3;

    explicit CConfigMgrSheet(std::wstring caption, int firstPage = 0);

    const std::wstring& GetCaption() const { return m_caption; }
    int LoadProfiles() { return m_profilePage.LoadProfiles(); }

    // Shows the sheet through the view host; IDOK or IDCANCEL.
    int DoModal();
    // During a showing (the view turning to a page): opens it when it is not yet.
    CPropertyPage& ActivatePage(int index);
    CPropertyPage& GetPage(int index);
    int GetActiveIndex() const { return m_active; }
    // The button texts.
    std::wstring OkText() const;
    std::wstring CancelText() const;

    void SelectProfile(const std::wstring& name) { m_profilePage.SelectProfile(name); }
    std::optional<std::wstring> GetProfileName(int index) const { return m_profilePage.GetProfileName(index); }
    CPlayerProfile* GetCurrentProfile() const { return m_profilePage.GetCurrentProfile(); }
    int GetMaxPorts() const { return m_usbPage.GetMaximum(); }
    int GetSelectedPorts() const { return m_usbPage.GetSelectedCount(); }
    void SetSelectedPorts(int count) { m_usbPage.SetSelectedCount(count); }

    // The three profile checks of the Start button: 0 when they pass, else the string id of the
    // first that fails ("Invalid Player Profile", "No profile operations selected", "No USB
    // ports selected"; the profile's own problems first). Operations count only when a panel
    // runs their type; ports only while a port panel is bound to one (the main window tells).
    UINT ProfileProblem() const;
    void SetPortsBoundQuery(std::function<bool()> query) { m_portsBound = std::move(query); }

    CConfigPlayerProfilePage& ProfilePage() { return m_profilePage; }
    CConfigUSBPortPage& UsbPage() { return m_usbPage; }
    CConfigGeneralPage& GeneralPage() { return m_generalPage; }

private:
    std::wstring m_caption;
    int m_firstPage;
    int m_active = -1;
    CConfigPlayerProfilePage m_profilePage;
    CConfigUSBPortPage m_usbPage;
    CConfigGeneralPage m_generalPage;
    std::function<bool()> m_portsBound;
};
