/*
 * Builds the tool's parts in order, runs the view host's loop and takes the parts down again.
 * InitInstance stops at the first part that fails and returns FALSE; ExitInstance copes with
 * whatever was built by then. Other threads reach the main window only through m_frameWindow, an
 * atomic handle that is set once the frame is loaded and cleared before the frame is destroyed;
 * they post messages to it and never touch the frame object.
 */
#include "tool/app/CQsOstrelApp.h"

#include <atomic>
#include <cwctype>

#include "platform/desktop/Com.h"
#include "platform/desktop/MessageBox.h"
#include "platform/files/FileApi.h"
#include "platform/files/WholeFileTransaction.h"
#include "tool/app/CQsSplashWnd.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/OstrelVersionResource.h"
#include "tool/app/ProfilePaths.h"
#include "tool/app/ViewHost.h"
#include "tool/devices/DeviceManager.h"

namespace {

// Atomic, so that any thread can read the flag without a lock.
std::atomic<bool> g_testLoop{false};

constexpr const wchar_t* mainWindowClass = L"CQsOstrelAppClass";

// Lengths are compared first, so only a whole match counts: "/testloop" equals "/TestLoop", but
// the same text with a trailing space does not.
bool equalsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

}  // namespace

CQsOstrelApp::CQsOstrelApp(std::filesystem::path settingsFile, SingleInstance& instance, int stdinFd)
    : m_settingsFile(std::move(settingsFile)), m_stdinFd(stdinFd), m_instance(instance) {}

// ExitInstance may already have run by now. A second call does no harm: the pointers are null, the
// class flag is cleared, and the status it would compute is dropped.
CQsOstrelApp::~CQsOstrelApp() { ExitInstance(); }

bool CQsOstrelApp::IsTestLoop() { return g_testLoop; }

void CQsOstrelApp::SetTestLoop(bool on) { g_testLoop = on; }

BOOL CQsOstrelApp::InitInstance(const std::wstring& commandLine) {
    // Another copy that started with these settings asks this one to come to the front.
    m_instance.OnFrontRequest([this] {
        // A request that arrives before the frame exists finds a null handle and is dropped.
        if (HWND frame = m_frameWindow.load()) PostMessageW(frame, ostrel::WM_BRING_TO_FRONT, 0, 0);
    });
    // Held: what a copy killed amid a settings write left beside the file goes.
    platform::files::WholeFileTransaction::removeLeftover(m_settingsFile);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &CWnd::AfxWndProc;
    windowClass.lpszClassName = mainWindowClass;
    if (!RegisterClassW(&windowClass)) {
        return FALSE;
    }
    m_classRegistered = true;
    SetTestLoop(equalsIgnoringCase(commandLine, L"/TestLoop"));
    if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) != S_OK) {
        AfxMessageBox(L"The component services could not be started.", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    registerOstrelVersionResource();
    m_hasVersion = m_version.Load(ostrel::executablePath());
    // Its result does not matter here: without devices the panels stay unassigned.
    DeviceManager::Instance().Open();

    m_frame = std::make_unique<CMainFrame>();
    m_logWindow = std::make_unique<CLogMgrDlg>();
    if (!m_logWindow->Create()) {
        return FALSE;
    }
    m_sheet = std::make_unique<CConfigMgrSheet>(L"Ostrel - Configuration", 0);
    m_sheet->LoadProfiles();
    const std::wstring productVersion = m_hasVersion ? m_version.GetProductVersionText() : std::wstring();
    if (!m_frame->LoadFrame(
            m_sheet.get(), productVersion,
            [this] {
                // The reader takes the frame's window handle, so it is made in this callback and
                // not before LoadFrame. A negative descriptor means there is no command input.
                if (m_stdinFd >= 0) {
                    m_stdinReader = std::make_unique<StdinCommandReader>(m_stdinFd, m_frame->GetSafeHwnd());
                }
            },
            [this] { OnAppAbout(); })) {
        return FALSE;
    }
    // From here on, front requests and Terminate have a window to post to.
    m_frameWindow = m_frame->GetSafeHwnd();
    m_frame->ActivateFrame(CMainFrame::swHide);
    // The process priority stays as it is here: raising it needs rights the tool does not ask for.
    return TRUE;
}

int CQsOstrelApp::Run() { return ostrel::viewHost().RunLoop(); }

// Posts instead of calling the frame, since the caller may be on any thread. With no frame window
// the call does nothing.
void CQsOstrelApp::Terminate() {
    if (HWND frame = m_frameWindow.load()) {
        PostMessageW(frame, ostrel::WM_TERMINATE, 0, 0);
    }
}

int CQsOstrelApp::ExitInstance() {
    // Has to be read before the frame is destroyed below.
    const int status = m_frame && m_frame->SignalStoppedRuns() ? exitRunsStopped : 0;
    // The callback captures this object, so it goes first. The reader goes before the frame whose
    // handle it was given, and the frame before the sheet it was given a plain pointer to.
    m_instance.OnFrontRequest({});
    m_frameWindow = nullptr;
    m_stdinReader.reset();
    m_frame.reset();
    m_sheet.reset();
    m_logWindow.reset();
    DeviceManager::Instance().Close();
    if (m_classRegistered) {
        UnregisterClassW(mainWindowClass, nullptr);
        m_classRegistered = false;
        CoFreeUnusedLibraries();
        CoFreeAllLibraries();
        CoUninitialize();
    }
    return status;
}

// Any index other than 0 and 1 gives the third line. The fixed texts stand in when the version
// resource did not load.
std::wstring CQsOstrelApp::AboutLine(int index) const {
    if (m_hasVersion) {
        switch (index) {
        case 0: return m_version.GetValue(L"Productname");
        case 1: return L"Version: " + m_version.GetValue(L"ProductVersion");
        default: return m_version.GetValue(L"LegalCopyright");
        }
    }
    switch (index) {
    case 0: return L"Kestra Ostrel";
    case 1: return L"Version resource not found";
    default: return L"All rights reserved.";
    }
}

void CQsOstrelApp::OnAppAbout() {
    CQsSplashWnd::ShowSplash(5000, CQsSplashWnd::pictureId, AboutLine(0), AboutLine(1), AboutLine(2),
                             m_frame.get());
}
