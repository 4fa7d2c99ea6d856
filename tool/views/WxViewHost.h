#pragma once
// The views of the tool's windows with wxWidgets. The user-interface thread runs wxWidgets' event
// loop, and the window layer's queue of that thread is drained from it: a watcher thread waits
// on the queue (and its next timer) and, when something can be retrieved, has the loop dispatch
// it. WM_QUIT ends the event loop.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "platform/desktop/MessageBox.h"
#include "platform/kernel/UniqueHandle.h"
#include "tool/app/ViewHost.h"
#include "tool/views/ModalDialogs.h"

class wxDialog;

namespace platform::user {
class ThreadQueue;
}

namespace ostrel::views {

class MainFrameView;

class WxViewHost : public ViewHost {
public:
    // Starts wxWidgets on the calling thread, which becomes the user-interface thread; throws
    // when no display can be opened.
    WxViewHost();
    ~WxViewHost() override;

    void FrameCreated(CMainFrame& frame) override;
    void FrameDestroyed(CMainFrame& frame) override;
    void LogWindowCreated(CLogMgrDlg& window) override;
    void LogWindowDestroyed(CLogMgrDlg& window) override;
    void SplashShown(CQsSplashWnd& splash) override;
    void SplashDestroyed(CQsSplashWnd& splash) override;
    int ShowSheetModal(CConfigMgrSheet& sheet) override;
    void EndModals() override;
    int RunLoop() override;

    MainFrameView* Frame() const { return m_frame; }

private:
    void Watch();
    void Drain();

    // Before the presenter that shows boxes among them.
    ModalDialogs m_modals;
    std::shared_ptr<platform::user::ThreadQueue> m_queue;
    platform::UniqueHandle<> m_drained;
    platform::UniqueHandle<> m_stop;
    std::thread m_watcher;
    std::atomic<bool> m_quit{false};
    // RunLoop runs the main loop (tests of the views pump the messages themselves).
    bool m_running = false;
    int m_quitCode = 0;
    MainFrameView* m_frame = nullptr;
    wxDialog* m_logWindow = nullptr;
    // How to take each splash's view down.
    std::map<CQsSplashWnd*, std::function<void()>> m_splashes;
    // Who answered message boxes before the host showed them as dialogs.
    std::unique_ptr<platform::desktop::MessageBoxPresenter> m_previousBoxes;
};

// True when a display can be opened.
bool displayAvailable();

}  // namespace ostrel::views
