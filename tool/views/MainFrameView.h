#pragma once
// The main window as the user sees it: the menu, the port panels in a grid of four columns, the
// dialog bar at the bottom and a status bar. It shows and hides itself as the frame's placement
// says, and hands menu commands and closing to the frame.

#include <wx/frame.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

#include "tool/views/RefreshLink.h"

class CMainFrame;

namespace ostrel::views {

class DialogBarView;
class PanelView;

class MainFrameView : public wxFrame {
public:
    explicit MainFrameView(CMainFrame& frame);
    ~MainFrameView() override;

    DialogBarView* DialogBar() const { return m_dialogBar; }

private:
    void ShowModel();
    bool PanelsChanged() const;
    wxPoint OnScreen(const wxPoint& wanted) const;
    void RebuildPanels();
    void OnMenu(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    CMainFrame& m_frame;
    wxPanel* m_root;
    wxPanel* m_panelArea;
    DialogBarView* m_dialogBar;
    std::vector<PanelView*> m_panels;
    // The panels the views show, by their life tokens: a panel that went, even one whose
    // successor took its address, is seen as gone.
    std::vector<std::weak_ptr<const int>> m_panelsShown;
    std::unique_ptr<RefreshLink> m_link;
};

}  // namespace ostrel::views
