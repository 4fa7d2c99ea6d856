#pragma once
// Where the tool's windows are seen. Models never draw: they tell the installed host that a
// window came or went, and the host shows it (wxWidgets views when there is a display) or not
// (headless, the default: nothing is shown, modal windows end at once as cancelled). The host
// also runs the user-interface thread's loop.

#include <memory>

class CConfigMgrSheet;
class CMainFrame;
class CQsSplashWnd;
class CLogMgrDlg;

namespace ostrel {

class ViewHost {
public:
    virtual ~ViewHost() = default;

    virtual void FrameCreated(CMainFrame& frame) {}
    virtual void FrameDestroyed(CMainFrame& frame) {}
    virtual void LogWindowCreated(CLogMgrDlg& window) {}
    virtual void LogWindowDestroyed(CLogMgrDlg& window) {}
    virtual void SplashShown(CQsSplashWnd& splash) {}
    virtual void SplashDestroyed(CQsSplashWnd& splash) {}
    // Shows the sheet modally; IDOK or IDCANCEL.
    virtual int ShowSheetModal(CConfigMgrSheet& sheet);
    // Ends every modal window shown (the sheet, a message box) as cancelled: the tool is ending.
    virtual void EndModals() {}
    // Runs the calling thread's message loop until WM_QUIT; its code.
    virtual int RunLoop();
};

ViewHost& viewHost();
// Installs a host and returns the one it replaces.
std::unique_ptr<ViewHost> installViewHost(std::unique_ptr<ViewHost> host);

}  // namespace ostrel
