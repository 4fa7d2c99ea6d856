#pragma once
// The configuration sheet as the user sees it: a modal dialog with the pages "Profiles", USB
// ports and "General". Each page shows its model and turns clicks and keys into its commands.

#include <wx/dialog.h>

class CConfigMgrSheet;

namespace ostrel::views {

class ConfigSheetView : public wxDialog {
public:
    explicit ConfigSheetView(CConfigMgrSheet& sheet);
    // IDOK or IDCANCEL of the sheet.
    int Run();

private:
    CConfigMgrSheet& m_sheet;
};

}  // namespace ostrel::views
