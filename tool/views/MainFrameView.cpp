#include "tool/views/MainFrameView.h"

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <algorithm>

#include "tool/app/CMainFrame.h"
#include "tool/app/OstrelMessages.h"
#include "tool/views/DialogBarView.h"
#include "tool/views/PanelView.h"

namespace ostrel::views {

MainFrameView::MainFrameView(CMainFrame& frame)
    : wxFrame(nullptr, wxID_ANY, frame.GetTitle(), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      m_frame(frame) {
    auto* menus = new wxMenuBar;
    auto* file = new wxMenu;
    file->Append(wxID_EXIT, "E&xit");
    auto* options = new wxMenu;
    options->Append(wxID_PREFERENCES, "&Configuration...");
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About Ostrel...");
    menus->Append(file, "&File");
    menus->Append(options, "&Options");
    menus->Append(help, "&Help");
    SetMenuBar(menus);
    // The message pane stretches; the three key-lock indicators beside it are narrow.
    CreateStatusBar(4);
    const int widths[] = {-1, 48, 48, 48};
    SetStatusWidths(4, widths);
    m_root = new wxPanel(this);
    m_panelArea = new wxPanel(m_root);
    m_dialogBar = new DialogBarView(m_root, frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panelArea, 0, wxEXPAND);
    sizer->Add(m_dialogBar, 0, wxEXPAND);
    m_root->SetSizer(sizer);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_root, 1, wxEXPAND);
    SetSizer(frameSizer);
    Bind(wxEVT_MENU, &MainFrameView::OnMenu, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrameView::OnClose, this);
    // The library runs the bar's update handlers while the shown window is idle.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        if (IsShown()) m_frame.OnUpdateStartStop();
        event.Skip();
    });
    m_link = std::make_unique<RefreshLink>(frame, [this] { ShowModel(); });
    ShowModel();
}

MainFrameView::~MainFrameView() = default;

void MainFrameView::RebuildPanels() {
    m_panelArea->DestroyChildren();
    m_panels.clear();
    auto* grid = new wxGridSizer(CMainFrame::columns, 0, 0);
    for (const auto& panel : m_frame.Panels()) {
        auto* view = new PanelView(m_panelArea, *panel);
        m_panels.push_back(view);
        grid->Add(view, 0);
    }
    m_panelArea->SetSizer(grid, true);
    m_panelsShown.clear();
    for (const auto& panel : m_frame.Panels())
        m_panelsShown.push_back(panel->AliveToken());
}

bool MainFrameView::PanelsChanged() const {
    if (m_panelsShown.size() != m_frame.Panels().size())
        return true;
    return std::any_of(m_panelsShown.begin(), m_panelsShown.end(),
                       [](const auto& token) { return token.expired(); });
}

void MainFrameView::ShowModel() {
    if (PanelsChanged())
        RebuildPanels();
    SetStatusText(m_frame.GetStatusText(), 0);
    wxMenuBar* menus = GetMenuBar();
    menus->Enable(wxID_PREFERENCES, m_frame.IsCommandEnabled(ID_OPTIONS_CONFIGURATION));
    menus->Enable(wxID_EXIT, m_frame.IsCommandEnabled(ID_APP_EXIT));
    // The frame fits itself to its panels and the dialog bar.
    m_panelArea->Layout();
    m_root->Layout();
    Fit();
    const CMainFrame::Placement placement = m_frame.GetPlacement();
    if (placement.visible) {
        SetPosition(OnScreen(wxPoint(placement.normal.left, placement.normal.top)));
        if (!IsShown()) Show();
        if (placement.showCommand == CMainFrame::swMinimisedInactive) Iconize(true);
        if (placement.showCommand == CMainFrame::swMaximised) Maximize(true);
        if (placement.showCommand == CMainFrame::swRestore) Iconize(false);
        if (m_frame.FrontRequests() > 0) Raise();
    } else if (IsShown()) {
        Hide();
    }
}

// A kept position can lie off this screen (kept on a larger one): the window moves just enough to
// show whole, and to its top-left corner when it is larger than the screen.
wxPoint MainFrameView::OnScreen(const wxPoint& wanted) const {
    const int index = wxDisplay::GetFromPoint(wanted);
    const wxRect screen =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    const wxSize size = GetSize();
    const int x = std::max(screen.x, std::min(wanted.x, screen.GetRight() + 1 - size.x));
    const int y = std::max(screen.y, std::min(wanted.y, screen.GetBottom() + 1 - size.y));
    return wxPoint(x, y);
}

// The library's exit and about commands have ids of their own in wxWidgets, which takes no id
// above 0x7FFF.
void MainFrameView::OnMenu(wxCommandEvent& event) {
    switch (event.GetId()) {
    case wxID_EXIT:
        m_frame.OnCommand(ID_APP_EXIT);
        break;
    case wxID_ABOUT:
        m_frame.OnCommand(ID_APP_ABOUT);
        break;
    case wxID_PREFERENCES:
        m_frame.OnCommand(ID_OPTIONS_CONFIGURATION);
        break;
    default:
        m_frame.OnCommand(static_cast<UINT>(event.GetId()));
        break;
    }
}

void MainFrameView::OnClose(wxCloseEvent& event) {
    // The frame decides; when it closes, its window's end takes this view with it.
    event.Veto();
    m_frame.SendMessage(WM_CLOSE);
}

}  // namespace ostrel::views
