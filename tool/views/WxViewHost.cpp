/*
 * Joins wxWidgets' events and the window layer's queue on one thread. The watcher thread only
 * waits and posts, Drain dispatches on the user-interface thread, and the two take turns through
 * m_drained. The callbacks make toolkit windows for the tool's own and take them down again; the
 * configuration sheet and the message boxes run through m_modals, which WM_QUIT ends before the
 * main loop.
 */
#include "tool/views/WxViewHost.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/kernel/Clock.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Sync.h"
#include "platform/user/Messages.h"
#include "platform/user/ThreadQueue.h"
#include "tool/app/CLogMgrDlg.h"
#include "tool/app/CMainFrame.h"
#include "tool/app/CQsSplashWnd.h"
#include "tool/views/ConfigSheetView.h"
#include "tool/views/MainFrameView.h"
#include "tool/views/MessageBoxView.h"

namespace ostrel::views {

namespace {

class OstrelWxApp : public wxApp {
public:
    bool OnInit() override { return true; }
    // The loop runs until the host ends it, whether windows exist or not.
    bool OnExceptionInMainLoop() override { throw; }
};

// The splash: the picture stretched over the top, the lines below, on light grey.
class SplashView : public wxFrame {
public:
    explicit SplashView(CQsSplashWnd& splash)
        : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                  wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxBORDER_RAISED),
          m_splash(splash) {
        const auto& picture = splash.GetPicture();
        wxImage image(picture.width, picture.height);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                // Pixels lie row by row, each as 0xRRGGBB: in a picture 100 wide, x 2 and y 1 give
                // index 102, and 0xFF3020 gives red 255, green 48, blue 32.
                const auto pixel = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
                image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            }
        }
        m_bitmap = wxBitmap(image);
        SetClientSize(splash.GetContentWidth(), splash.GetContentHeight());
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
        Centre();
        Show();
    }

private:
    void Paint() {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        dc.SetBackground(wxBrush(wxColour(0xC0, 0xC0, 0xC0)));
        dc.Clear();
        dc.DrawBitmap(m_bitmap, 0, 0);
        dc.SetFont(wxFontInfo(9).Family(wxFONTFAMILY_ROMAN).Light());
        dc.SetTextForeground(*wxBLACK);
        dc.SetBackgroundMode(wxTRANSPARENT);
        for (const auto& line : m_splash.GetLines()) {
            const wxSize extent = dc.GetTextExtent(line.text);
            // A line is placed by its bottom edge but DrawText takes the top: bottom 120 with a
            // text 14 high draws at 106.
            dc.DrawText(line.text, line.left, line.bottom - extent.y);
        }
        (void)size;
    }

    CQsSplashWnd& m_splash;
    wxBitmap m_bitmap;
};

}  // namespace

bool displayAvailable() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    return (display && *display) || (wayland && *wayland);
}

// Must run on the thread that later calls RunLoop, since m_queue is the calling thread's.
// m_drained resets itself after each wait; m_stop stays set, because Watch tests it in two places.
WxViewHost::WxViewHost()
    : m_queue(platform::user::ThreadQueue::current()),
      m_drained(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    wxApp::SetInstance(new OstrelWxApp);
    int argc = 1;
    static char name[] = "ostrel";
    char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        throw std::runtime_error("no display");
    }
    wxInitAllImageHandlers();
    m_previousBoxes = platform::desktop::installMessageBoxPresenter(std::make_unique<WxMessageBoxes>(m_modals));
    // Started last: a throw above with the thread running would destroy a joinable std::thread,
    // which terminates the process.
    m_watcher = std::thread([this] { Watch(); });
}

WxViewHost::~WxViewHost() {
    // Stop is set before drained: a watcher woken from its wait for Drain must find m_stop set, or
    // it could post again, wait for good and hang the join.
    SetEvent(m_stop.get());
    SetEvent(m_drained.get());
    m_watcher.join();
    if (m_logWindow) m_logWindow->Destroy();
    platform::desktop::installMessageBoxPresenter(std::move(m_previousBoxes));
    wxEntryCleanup();
}

// Waits until the user-interface thread's queue holds something it can retrieve (or a timer of
// it falls due), has the event loop drain it, and waits for that before looking again.
void WxViewHost::Watch() {
    auto stop = platform::kernel::lookupHandleAs<platform::kernel::Waitable>(m_stop.get());
    const std::vector<std::shared_ptr<platform::kernel::Waitable>> objects{stop, m_queue};
    auto& clock = platform::kernel::clockSource();
    for (;;) {
        DWORD wait = INFINITE;
        if (auto due = m_queue->nextTimerDue()) {
            const auto now = clock.nowMs();
            // A timer 250 ms ahead waits 250, one 5000 ms ahead waits 1000 and is looked at again,
            // one past due waits 0. Without the comparison a past time would wrap to a huge
            // difference and wait the full second.
            wait = static_cast<DWORD>(*due > now ? std::min<std::uint64_t>(*due - now, 1000) : 0);
        }
        const DWORD result = platform::kernel::waitForObjects(objects, false, wait);
        if (result == WAIT_OBJECT_0) return;
        if (result == WAIT_TIMEOUT) {
            const auto due = m_queue->nextTimerDue();
            if (!due || *due > clock.nowMs()) continue;
        }
        wxTheApp->CallAfter([this] { Drain(); });
        // Without this wait a queue still holding its message would wake the watcher at once, and
        // calls to Drain would pile up.
        WaitForSingleObject(m_drained.get(), INFINITE);
        if (WaitForSingleObject(m_stop.get(), 0) == WAIT_OBJECT_0) return;
    }
}

// PeekMessageW reads the calling thread's queue, so this runs on the user-interface thread. Once
// m_quit is set, later calls retrieve nothing.
void WxViewHost::Drain() {
    MSG message{};
    while (!m_quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            m_quit = true;
            m_quitCode = static_cast<int>(message.wParam);
            // A modal window's loop runs inside the main one: it is ended too, or the main loop
            // would wait for it.
            m_modals.EndAll();
            wxEventLoopBase* loop = wxTheApp->GetMainLoop();
            // ScheduleExit reaches the main loop even while a modal loop is the active one;
            // ExitMainLoop would not.
            if (m_running && loop) {
                loop->ScheduleExit();
            } else {
                wxTheApp->ExitMainLoop();
            }
            break;
        }
        DispatchMessageW(&message);
    }
    SetEvent(m_drained.get());
}

// The exit code is the wParam of WM_QUIT, kept by Drain, or 0 when none came; OnRun's own result
// is dropped.
int WxViewHost::RunLoop() {
    m_running = true;
    wxTheApp->OnRun();
    m_running = false;
    return m_quitCode;
}

void WxViewHost::FrameCreated(CMainFrame& frame) { m_frame = new MainFrameView(frame); }

void WxViewHost::FrameDestroyed(CMainFrame&) {
    if (m_frame) {
        m_frame->Destroy();
        m_frame = nullptr;
    }
}

void WxViewHost::LogWindowCreated(CLogMgrDlg& window) {
    m_logWindow = new wxDialog(nullptr, wxID_ANY, window.GetTitle());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxTextCtrl(m_logWindow, CLogMgrDlg::IDC_TEXT, window.GetText(), wxDefaultPosition,
                              wxSize(400, 200), wxTE_MULTILINE | wxTE_READONLY),
               1, wxEXPAND | wxALL, 6);
    sizer->Add(new wxButton(m_logWindow, wxID_CANCEL, window.GetCancelText()), 0, wxALIGN_RIGHT | wxALL, 6);
    m_logWindow->SetSizerAndFit(sizer);
}

void WxViewHost::LogWindowDestroyed(CLogMgrDlg&) {
    if (m_logWindow) {
        m_logWindow->Destroy();
        m_logWindow = nullptr;
    }
}

void WxViewHost::SplashShown(CQsSplashWnd& splash) {
    auto* view = new SplashView(splash);
    m_splashes[&splash] = [view] { view->Destroy(); };
}

// The view reads the splash's lines at each paint, so it must go with the splash. The entry is
// erased because a later splash may get the same address.
void WxViewHost::SplashDestroyed(CQsSplashWnd& splash) {
    auto it = m_splashes.find(&splash);
    if (it != m_splashes.end()) {
        it->second();
        m_splashes.erase(it);
    }
}

int WxViewHost::ShowSheetModal(CConfigMgrSheet& sheet) {
    ConfigSheetView view(sheet);
    // Any result but wxID_OK counts as cancelled, including the one Show returns while the dialogs
    // close.
    return m_modals.Show(view) == wxID_OK ? IDOK : IDCANCEL;
}

void WxViewHost::EndModals() { m_modals.EndAll(); }

}  // namespace ostrel::views
