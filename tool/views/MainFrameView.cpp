#include "tool/views/MainFrameView.h"

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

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
    file->Append(static_cast<int>(ID_APP_EXIT), "E&xit");
    auto* options = new wxMenu;
    options->Append(static_cast<int>(ID_OPTIONS_CONFIGURATION), "&Configuration...");
    auto* help = new wxMenu;
    help->Append(static_cast<int>(ID_APP_ABOUT), "&About Ostrel...");
    menus->Append(file, "&File");
    menus->Append(options, "&Options");
    menus->Append(help, "&Help");
    SetMenuBar(menus);
    CreateStatusBar(4);
    auto* root = new wxPanel(this);
    m_panelArea = new wxPanel(root);
    m_dialogBar = new DialogBarView(root, frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panelArea, 0, wxEXPAND);
    sizer->Add(m_dialogBar, 0, wxEXPAND);
    root->SetSizer(sizer);
    Bind(wxEVT_MENU, &MainFrameView::OnMenu, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrameView::OnClose, this);
    m_link = std::make_unique<RefreshLink>(frame, [this] { Refresh(); });
    Refresh();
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
    m_panelsShown = m_frame.Panels().empty() ? nullptr : m_frame.Panels().front().get();
}

void MainFrameView::Refresh() {
    if (m_panels.size() != m_frame.Panels().size() ||
        m_panelsShown != (m_frame.Panels().empty() ? nullptr : m_frame.Panels().front().get())) {
        RebuildPanels();
    }
    SetStatusText(m_frame.GetStatusText(), 0);
    wxMenuBar* menus = GetMenuBar();
    for (UINT id : {ID_OPTIONS_CONFIGURATION, ID_APP_EXIT}) {
        menus->Enable(static_cast<int>(id), m_frame.IsCommandEnabled(id));
    }
    GetChildren().front()->Layout();
    GetChildren().front()->Fit();
    Fit();
    const CMainFrame::Placement placement = m_frame.GetPlacement();
    if (placement.visible) {
        SetPosition(wxPoint(placement.normal.left, placement.normal.top));
        if (!IsShown()) Show();
        if (placement.showCommand == CMainFrame::swMinimisedInactive) Iconize(true);
        if (placement.showCommand == CMainFrame::swMaximised) Maximize(true);
        if (placement.showCommand == CMainFrame::swRestore) Iconize(false);
        if (m_frame.FrontRequests() > 0) Raise();
    } else if (IsShown()) {
        Hide();
    }
}

void MainFrameView::OnMenu(wxCommandEvent& event) { m_frame.OnCommand(static_cast<UINT>(event.GetId())); }

void MainFrameView::OnClose(wxCloseEvent& event) {
    // The frame decides; when it closes, its window's end takes this view with it.
    event.Veto();
    m_frame.SendMessage(WM_CLOSE);
}

}  // namespace ostrel::views
